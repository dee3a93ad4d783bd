# The screen reader's classifier, fed by the whole program in the test's
# process over the null display.
velk_program(reader_test velk_display_null velk_test_support GTest::gtest_main OWN_MAIN READER
  SOURCES reader_test.cpp)
target_include_directories(reader_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
gtest_discover_tests(reader_test PROPERTIES TIMEOUT 120 LABELS quick)
