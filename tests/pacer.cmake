# The pacing policy on its own, against a clock of our making.
add_executable(pacer_test pacer_test.cpp)
target_link_libraries(pacer_test PRIVATE velk_pacer GTest::gtest_main)
gtest_discover_tests(pacer_test PROPERTIES TIMEOUT 120 LABELS quick)
