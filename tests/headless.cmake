# The headless program run whole: the skeleton's golden run.

# The questions, the file and the line editor as the tests model them; the
# fuzzers check the program against the same model.
add_library(velk_replay_model STATIC replay_model.cpp)
target_include_directories(velk_replay_model PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# Scripts, dumps read back, and the expected pictures drawn with the kernel in
# the test process (the replay tests use it too).
add_library(velk_replay_kit STATIC replay_kit.cpp)
target_include_directories(velk_replay_kit PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velk_replay_kit PUBLIC velk_replay_model velk_test_support velk_kernel velk_display_null
  velk_dump velk_driver_image velk_font_image GTest::gtest)

add_executable(headless_test headless_test.cpp)
target_link_libraries(headless_test PRIVATE velk_replay_kit GTest::gtest_main)
gtest_discover_tests(headless_test PROPERTIES TIMEOUT 120 LABELS quick)
