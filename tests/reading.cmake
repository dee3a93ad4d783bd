# velk_app --read: the applications read back for the collection board.
add_executable(reading_test reading_test.cpp)
target_link_libraries(reading_test PRIVATE velk_host velk_test_support GTest::gtest_main)
target_compile_definitions(reading_test PRIVATE VELK_APP="$<TARGET_FILE:velk_app>")
add_dependencies(reading_test velk_app)
gtest_discover_tests(reading_test PROPERTIES TIMEOUT 120 LABELS quick)
