# The triplex font: code page coverage, the program's texts, registration.
add_executable(font_test font_test.cpp)
target_compile_definitions(font_test PRIVATE VELK_SOURCE="${PROJECT_SOURCE_DIR}/SOURCE/VELK_APP.CPP")
target_link_libraries(font_test PRIVATE velk_kernel velk_display_null velk_driver_image velk_font_image GTest::gtest_main)
gtest_discover_tests(font_test PROPERTIES TIMEOUT 120 LABELS quick)
