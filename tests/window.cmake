# The real windowed program under Xvfb, driven with xdotool: each test starts
# its own X server (-displayfd), so they run side by side.

pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

# A window manager's close button, for the program's window.
add_executable(wm_delete e2e/wm_delete.cpp)
target_link_libraries(wm_delete PRIVATE PkgConfig::X11)

# Keys pressed by their keysyms alone (right Alt without left Alt).
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
add_executable(xkey e2e/xkey.cpp)
target_link_libraries(xkey PRIVATE PkgConfig::X11 PkgConfig::XTST)

# A window manager's promise of full screen, with no manager to keep it.
add_executable(wm_promise e2e/wm_promise.cpp)
target_link_libraries(wm_promise PRIVATE PkgConfig::X11)

# A window manager that only tells a window its frame, late.
add_executable(wm_late_frame e2e/wm_late_frame.cpp)
target_link_libraries(wm_late_frame PRIVATE PkgConfig::X11)

# A window manager that reads what a new window shows first (DAMAGE), and
# types at it the moment it is mapped.
pkg_check_modules(XDAMAGE REQUIRED IMPORTED_TARGET xdamage)
add_executable(first_sight e2e/first_sight.cpp)
target_link_libraries(first_sight PRIVATE PkgConfig::X11 PkgConfig::XDAMAGE PkgConfig::XTST)

# A clipboard owner that never answers.
add_executable(mute_owner e2e/mute_owner.cpp)
target_link_libraries(mute_owner PRIVATE PkgConfig::X11)

# A session's Options are given by designated initializers, the members left
# out keeping their defaults, which -Wextra would point out each time.
set(velk_e2e_options -Wno-missing-field-initializers)

# The scenarios every window session passes (e2e/scenarios.cpp), with each
# kind's own rules: the X11 window, and the Wayland window on weston.
foreach(kind x11 wayland)
  add_executable(window_${kind}_test e2e/window_${kind}_test.cpp e2e/scenarios.cpp e2e/xsession.cpp e2e/picture.cpp)
  target_compile_options(window_${kind}_test PRIVATE ${velk_e2e_options})
  target_link_libraries(window_${kind}_test PRIVATE velk_replay_kit GTest::gtest_main)
  target_compile_definitions(window_${kind}_test PRIVATE VELK_APP="$<TARGET_FILE:velk_app>"
    WM_DELETE="$<TARGET_FILE:wm_delete>" WM_PROMISE="$<TARGET_FILE:wm_promise>"
    MUTE_OWNER="$<TARGET_FILE:mute_owner>" XKEY="$<TARGET_FILE:xkey>" FIRST_SIGHT="$<TARGET_FILE:first_sight>")
  add_dependencies(window_${kind}_test velk_app wm_delete wm_promise mute_owner xkey first_sight)
  gtest_discover_tests(window_${kind}_test PROPERTIES TIMEOUT 90 LABELS window)
endforeach()

# The Wayland window's first buffer, read through a relay of the test's own.
target_sources(window_wayland_test PRIVATE e2e/wayland_relay.cpp)

# The hostile end-to-end suite, on the same X session helpers.
include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/hostile.cmake)

# The chooser presents nothing while the window opens: the first frame a
# backend is asked for holds the program's picture (a stand-in Wayland row;
# the real one's first buffer is Window.WaylandFirstBufferIsTheBanner's).
add_executable(first_frame_test first_frame_test.cpp)
target_link_libraries(first_frame_test PRIVATE velk_display_window velk_driver_image velk_font_image
  GTest::gtest_main)
gtest_discover_tests(first_frame_test PROPERTIES TIMEOUT 120 LABELS quick)
