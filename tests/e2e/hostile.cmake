# The hostile end-to-end suite, on the window tests' X session helpers.

# A program run with standard output a terminal stopped with Ctrl+S.
add_executable(stopped_tty ${CMAKE_CURRENT_LIST_DIR}/stopped_tty.cpp)
target_link_libraries(stopped_tty PRIVATE util)

add_executable(hostile_test ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xsession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp)
target_link_libraries(hostile_test PRIVATE velk_replay_kit GTest::gtest_main)
target_compile_options(hostile_test PRIVATE ${velk_e2e_options})
target_compile_definitions(hostile_test PRIVATE VELK_APP="$<TARGET_FILE:velk_app>"
  STOPPED_TTY="$<TARGET_FILE:stopped_tty>")
add_dependencies(hostile_test velk_app stopped_tty)
gtest_discover_tests(hostile_test PROPERTIES TIMEOUT 300 LABELS window)
