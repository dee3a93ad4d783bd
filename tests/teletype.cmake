# The console font and the teletype that shows the console's text on the picture.
add_executable(teletype_test teletype_test.cpp)
target_link_libraries(teletype_test PRIVATE velk_machine GTest::gtest_main)
gtest_discover_tests(teletype_test PROPERTIES TIMEOUT 60 LABELS quick)
