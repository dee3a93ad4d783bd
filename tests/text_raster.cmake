# Text drawing's fast path against a plain per-stroke reference.
add_executable(text_raster_test text_raster_test.cpp)
target_link_libraries(text_raster_test PRIVATE velk_display_null velk_kernel velk_driver_image
  velk_font_image GTest::gtest_main)
gtest_discover_tests(text_raster_test PROPERTIES TIMEOUT 120 LABELS quick)
