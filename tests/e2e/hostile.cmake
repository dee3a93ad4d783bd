# The hostile end-to-end suite, on the window tests' X session helpers.
add_executable(hostile_test ${CMAKE_CURRENT_LIST_DIR}/hostile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xsession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp)
target_link_libraries(hostile_test PRIVATE velk_replay_kit GTest::gtest_main)
target_compile_options(hostile_test PRIVATE ${velk_e2e_options})
target_compile_definitions(hostile_test PRIVATE VELK_APP="$<TARGET_FILE:velk_app>")
add_dependencies(hostile_test velk_app)
gtest_discover_tests(hostile_test PROPERTIES TIMEOUT 300 LABELS window)
