# Replays of the headless program: noise, line editor, Backspace, golden screens.

# velk_replay_kit comes from headless.cmake.
add_executable(replay_test replay_test.cpp)
target_link_libraries(replay_test PRIVATE velk_replay_kit GTest::gtest_main)
gtest_discover_tests(replay_test)

# Writes the golden fixtures afresh: tests/fixtures/regen.sh runs it.
add_executable(replay_fixtures replay_fixtures.cpp)
target_link_libraries(replay_fixtures PRIVATE velk_replay_kit)
