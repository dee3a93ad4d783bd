# Host keys to BIOS key codes: synthetic SDL events through the SDL mapping
# and the neutral keyboard layer, no window; the Linux key codes a Wayland
# compositor sends, through their table.
add_executable(keys_test keys_test.cpp)
target_link_libraries(keys_test PRIVATE velk_sdl_keys velk_wayland_keys GTest::gtest_main)
gtest_discover_tests(keys_test PROPERTIES TIMEOUT 120 LABELS quick)
