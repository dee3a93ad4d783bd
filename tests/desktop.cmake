# The window program as a desktop application (command line, icon and class,
# failures in the window, closing that saves, where the file went), in its
# own X servers as the window tests are.
add_executable(desktop_test e2e/desktop_test.cpp e2e/xsession.cpp e2e/picture.cpp)
target_link_libraries(desktop_test PRIVATE velk_replay_kit GTest::gtest_main)
target_compile_definitions(desktop_test PRIVATE VELK_APP="$<TARGET_FILE:velk_app>" WM_DELETE="$<TARGET_FILE:wm_delete>"
  WM_LATE_FRAME="$<TARGET_FILE:wm_late_frame>")
add_dependencies(desktop_test velk_app wm_delete wm_late_frame)
gtest_discover_tests(desktop_test PROPERTIES TIMEOUT 120 LABELS window)

# The README's install from a build tree, into a scratch root.
add_test(NAME install_tree COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/install_tree.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_tree PROPERTIES TIMEOUT 120)
