# The benchmarks are built with everything else, so they cannot rot.
add_subdirectory(${PROJECT_SOURCE_DIR}/bench ${CMAKE_BINARY_DIR}/bench)

# Text drawing's fast path against a plain per-stroke reference.
add_executable(text_raster_test text_raster_test.cpp)
target_include_directories(text_raster_test PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(text_raster_test PRIVATE velk_display_bench velk_kernel velk_driver_image
  velk_font_image GTest::gtest_main)
gtest_discover_tests(text_raster_test)

# The benchmark program runs its loops and counts the passes it asked for.
add_test(NAME bench_kernel_smoke
  COMMAND velk_bench_kernel --benchmark_min_time=0.001 --benchmark_filter=animation_pass)

# The hostile end-to-end suite needs the window tests' X session helpers.
if(TARGET window_test)
  include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/hostile.cmake)
endif()
