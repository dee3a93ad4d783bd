# The Windows program under wine: the Windows key mapping on its own here,
# then the cross-compiled velk_app.exe in Xvfb beside the SDL window. One
# wine prefix for the whole run, made by the first test and removed by the
# last; the tests that use it run one at a time.

add_executable(win_keys_test win_keys_test.cpp)
target_link_libraries(win_keys_test PRIVATE velk_win32_keys GTest::gtest_main)
gtest_discover_tests(win_keys_test PROPERTIES TIMEOUT 120 LABELS quick)

if(NOT VELK_WINDOWS_EXE)
  message(STATUS "No Windows program in this build: the wine tests are left out")
  return()
endif()
# What the build hands out: the exe's resources, its static linking, the zip.
add_test(NAME windows_contents COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/contents.sh ${VELK_WINDOWS_EXE}
  ${CMAKE_BINARY_DIR}/windows/velk_app-${PROJECT_VERSION}-windows-x86_64.zip ${PROJECT_VERSION})

find_program(WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
find_program(WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)
set(prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEPREFIX=${prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)

# Making a prefix takes tens of seconds: once a run, with no display to show
# its dialogs on.
add_test(NAME wine_prefix_make COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${wine_env} sh -c
  "rm -rf '${prefix}' && '${WINE64}' wineboot -i && '${WINESERVER}' -w")
add_test(NAME wine_prefix_remove COMMAND env ${wine_env} sh -c
  "'${WINESERVER}' -k; '${WINESERVER}' -w; rm -rf '${prefix}'")
set_tests_properties(wine_prefix_make PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 RESOURCE_LOCK wine)
set_tests_properties(wine_prefix_remove PROPERTIES FIXTURES_CLEANUP wine RESOURCE_LOCK wine)

add_executable(wine_test e2e/wine_test.cpp e2e/scenarios.cpp e2e/xsession.cpp e2e/picture.cpp)
target_link_libraries(wine_test PRIVATE velk_replay_kit GTest::gtest_main util)
target_compile_options(wine_test PRIVATE ${velk_e2e_options})
target_compile_definitions(wine_test PRIVATE VELK_APP="$<TARGET_FILE:velk_app>" VELK_EXE="${VELK_WINDOWS_EXE}"
  WINE64="${WINE64}" WINESERVER="${WINESERVER}" WINE_PREFIX="${prefix}" WM_DELETE="$<TARGET_FILE:wm_delete>" XKEY="$<TARGET_FILE:xkey>"
  MSAA_CLIENT="${CMAKE_BINARY_DIR}/windows/msaa_client.exe" HELD_EVENT="${CMAKE_BINARY_DIR}/windows/held_event.exe")
add_dependencies(wine_test velk_app wm_delete xkey velk_windows)
gtest_discover_tests(wine_test PROPERTIES TIMEOUT 180 LABELS wine FIXTURES_REQUIRED wine RESOURCE_LOCK wine)
