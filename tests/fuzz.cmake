# libFuzzer targets, built where the compiler is clang (the sanitizer build of
# scripts/test.sh), each run for a bounded time as a test from its small corpus.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

set(FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)
set(FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test runs")

# The kernel again, with coverage for the fuzzer.
get_target_property(kernel_sources velk_kernel SOURCES)
get_target_property(kernel_dir velk_kernel SOURCE_DIR)
list(TRANSFORM kernel_sources PREPEND ${kernel_dir}/)
add_library(velk_fuzz_kernel OBJECT ${kernel_sources} ${kernel_dir}/driver_image.cpp)
target_include_directories(velk_fuzz_kernel PUBLIC ${kernel_dir}/include ${kernel_dir})
target_compile_options(velk_fuzz_kernel PUBLIC -fsanitize=fuzzer-no-link)

# The line editor: the whole program, main renamed, keys from the input.
add_executable(editor_fuzz ${FUZZ_DIR}/editor_fuzz.cpp ${FUZZ_DIR}/fuzz_display.cpp
  ${PROJECT_SOURCE_DIR}/SOURCE/VELK_APP.CPP)
set_source_files_properties(${PROJECT_SOURCE_DIR}/SOURCE/VELK_APP.CPP TARGET_DIRECTORY editor_fuzz
  PROPERTIES COMPILE_DEFINITIONS main=velk_main)
target_link_libraries(editor_fuzz PRIVATE velk_fuzz_kernel velk_font_image)
target_link_options(editor_fuzz PRIVATE -fsanitize=fuzzer)

function(velk_fuzz_test name)
  # Found crashes and new inputs go to the build tree, never into the repo.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-${name})
  file(MAKE_DIRECTORY ${work}/corpus)
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${FUZZ_SECONDS} -timeout=10 -rss_limit_mb=1024
      -artifact_prefix=${work}/ -print_final_stats=1
      ${work}/corpus ${FUZZ_DIR}/corpus/${name})
endfunction()
velk_fuzz_test(editor_fuzz)

# The key mapping: SDL keyboard events built from the input.
add_executable(keys_fuzz ${FUZZ_DIR}/keys_fuzz.cpp ${FUZZ_DIR}/fuzz_display.cpp
  ${PROJECT_SOURCE_DIR}/platform/sdl_keys.cpp)
target_link_libraries(keys_fuzz PRIVATE velk_fuzz_kernel PkgConfig::SDL2)
target_link_options(keys_fuzz PRIVATE -fsanitize=fuzzer)
velk_fuzz_test(keys_fuzz)
