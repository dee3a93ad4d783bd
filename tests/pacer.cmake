# The pacing policy on its own, against a clock of our making.
add_executable(pacer_test pacer_test.cpp)
target_link_libraries(pacer_test PRIVATE velk_pacer GTest::gtest_main)
gtest_discover_tests(pacer_test PROPERTIES TIMEOUT 120 LABELS quick)

# The frame loop of the backends with a screen, on a host of the test's making.
add_executable(frame_loop_test frame_loop_test.cpp)
target_link_libraries(frame_loop_test PRIVATE velk_frame_loop GTest::gtest_main)
gtest_discover_tests(frame_loop_test PROPERTIES TIMEOUT 120 LABELS quick)
