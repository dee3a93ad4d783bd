# The window's own scaler, and the page's fitted drawing built natively, on
# a framebuffer of the test's making.
add_executable(picture_test picture_test.cpp ${PROJECT_SOURCE_DIR}/platform/web/fitted.cpp)
target_link_libraries(picture_test PRIVATE velk_kernel velk_display_null velk_picture velk_driver_image velk_font_image
  GTest::gtest_main)
gtest_discover_tests(picture_test PROPERTIES TIMEOUT 120 LABELS quick)

