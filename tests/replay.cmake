# Replays of the headless program: noise, line editor, Backspace, golden screens.

# velk_replay_kit comes from headless.cmake.
add_executable(replay_test replay_test.cpp)
target_link_libraries(replay_test PRIVATE velk_replay_kit GTest::gtest_main)
gtest_discover_tests(replay_test PROPERTIES TIMEOUT 120 LABELS quick)

# Writes the golden fixtures afresh: tests/fixtures/regen.sh runs it.
add_executable(replay_fixtures replay_fixtures.cpp)
target_link_libraries(replay_fixtures PRIVATE velk_replay_kit)

# The golden replay against the stored screens in fixtures/.
add_executable(golden_test golden_test.cpp)
target_link_libraries(golden_test PRIVATE velk_replay_kit GTest::gtest_main)
target_compile_definitions(golden_test PRIVATE VELK_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
gtest_discover_tests(golden_test PROPERTIES TIMEOUT 120 LABELS quick)

# What the platform assumes of the program, held against the program.
add_executable(program_test program_test.cpp)
target_link_libraries(program_test PRIVATE velk_replay_kit GTest::gtest_main)
gtest_discover_tests(program_test PROPERTIES TIMEOUT 120 LABELS quick)
