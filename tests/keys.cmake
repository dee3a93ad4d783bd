# Host keys to BIOS key codes: synthetic SDL events through the SDL mapping
# and the neutral keyboard layer, no window.
add_executable(keys_test keys_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/keyboard.cpp ${PROJECT_SOURCE_DIR}/platform/sdl_keys.cpp)
target_include_directories(keys_test PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(keys_test PRIVATE PkgConfig::SDL2 GTest::gtest_main)
gtest_discover_tests(keys_test)
