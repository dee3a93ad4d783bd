# The application file writer and the start-up failures, driven through the
# headless program.

# The program linked with a damaged copy of its driver or font image, for
# the message each gives at start-up.
add_executable(damage bad_images/damage.cpp)
target_link_libraries(damage PRIVATE velk_driver_image velk_font_image)
target_include_directories(damage PRIVATE ${PROJECT_SOURCE_DIR}/platform)

set(velk_image_programs "")
foreach(image driver font)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/bad_images/${image}.cpp)
  add_custom_command(OUTPUT ${src}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/bad_images
    COMMAND damage ${image} ${src}
    DEPENDS damage
    COMMENT "Damaging the ${image} image")
  set(exe velk_app_damaged_${image})
  if(image STREQUAL driver)
    velk_program(${exe} velk_display_headless IMAGES ${src} velk_font_image)
  else()
    velk_program(${exe} velk_display_headless IMAGES velk_driver_image ${src})
  endif()
  string(TOUPPER "VELK_APP_DAMAGED_${image}" def)
  list(APPEND velk_image_programs "${def}=\"$<TARGET_FILE:${exe}>\"")
  list(APPEND velk_image_targets ${exe})
endforeach()

add_executable(file_test file_test.cpp)
target_link_libraries(file_test PRIVATE velk_test_support GTest::gtest_main)
target_compile_definitions(file_test PRIVATE ${velk_image_programs})
# The size the host keeps of an old file (host/rescue_file.h).
target_include_directories(file_test PRIVATE ${PROJECT_SOURCE_DIR}/platform)
add_dependencies(file_test ${velk_image_targets})
gtest_discover_tests(file_test PROPERTIES TIMEOUT 120 LABELS quick)

# Hostile runs of the headless program: broken streams, limits, signals.
add_executable(nothing_lost_test nothing_lost_test.cpp)
target_link_libraries(nothing_lost_test PRIVATE velk_replay_kit GTest::gtest_main)
gtest_discover_tests(nothing_lost_test PROPERTIES TIMEOUT 120 LABELS quick)

# Rescue files for answers that could not be saved.
add_executable(rescue_test rescue_test.cpp)
target_link_libraries(rescue_test PRIVATE velk_host velk_test_support GTest::gtest_main)
gtest_discover_tests(rescue_test PROPERTIES TIMEOUT 120 LABELS quick)

# The line that names the saved file.
add_executable(ending_test ending_test.cpp)
target_link_libraries(ending_test PRIVATE velk_host velk_test_support GTest::gtest_main)
gtest_discover_tests(ending_test PROPERTIES TIMEOUT 120 LABELS quick)
