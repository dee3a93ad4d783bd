# The graphics kernel measured in its framebuffer.
add_executable(kernel_test kernel_test.cpp)
target_link_libraries(kernel_test PRIVATE velk_kernel velk_display_null velk_driver_image velk_font_image GTest::gtest_main)
gtest_discover_tests(kernel_test PROPERTIES TIMEOUT 120 LABELS quick)

# What the displays are told to send.
add_executable(damage_test damage_test.cpp)
target_link_libraries(damage_test PRIVATE velk_kernel velk_display_null velk_damage velk_driver_image velk_font_image GTest::gtest_main)
gtest_discover_tests(damage_test PROPERTIES TIMEOUT 120 LABELS quick)

# Repeated text repaired, not stroked: the same screens as drawing everything.
add_executable(text_memo_test text_memo_test.cpp)
target_link_libraries(text_memo_test PRIVATE velk_kernel velk_display_null velk_driver_image velk_font_image GTest::gtest_main)
gtest_discover_tests(text_memo_test PROPERTIES TIMEOUT 120 LABELS quick)
