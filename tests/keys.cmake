# Host keys to BIOS key codes: synthetic SDL events through the SDL mapping
# and the neutral keyboard layer, no window; the Linux key codes a Wayland
# compositor sends, through their table.
add_executable(keys_test keys_test.cpp)
target_link_libraries(keys_test PRIVATE velk_sdl_keys velk_evdev_scan GTest::gtest_main)
gtest_discover_tests(keys_test PROPERTIES TIMEOUT 120 LABELS quick)

# Linux input codes through an xkbcommon keymap, as a compositor sends them.
if(TARGET velk_evdev_keys)
  add_executable(xkb_keys_test xkb_keys_test.cpp)
  target_link_libraries(xkb_keys_test PRIVATE velk_evdev_keys GTest::gtest_main)
  gtest_discover_tests(xkb_keys_test PROPERTIES TIMEOUT 120 LABELS quick)
endif()
