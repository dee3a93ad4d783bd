# The template host, built into a program with the headless display, so that
# it keeps every name a host brings (platform/host/host.h).
velk_program(velk_app_template velk_display_headless SOURCES $<TARGET_OBJECTS:velk_host_template>)

add_executable(host_test host_test.cpp)
target_link_libraries(host_test PRIVATE velk_replay_kit GTest::gtest_main)
target_compile_definitions(host_test PRIVATE VELK_TEMPLATE="$<TARGET_FILE:velk_app_template>")
add_dependencies(host_test velk_app_template)
gtest_discover_tests(host_test PROPERTIES TIMEOUT 120 LABELS quick)
