# The web page in the system's browsers: built with emscripten into a tree of
# its own, served on a free localhost port, driven by Playwright, and compared
# with the headless program for the same keys. The build and Playwright's
# driver come first, once; then each test file is an entry with its own time
# limit, one at a time (each starts browsers of its own).
set(web_build ${CMAKE_CURRENT_BINARY_DIR}/web-page)
add_test(NAME web_prepare
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/web/run.sh ${web_build} $<TARGET_FILE:velk_app_headless> --prepare)
set_tests_properties(web_prepare PROPERTIES FIXTURES_SETUP web TIMEOUT 900 RESOURCE_LOCK web_page)
file(GLOB web_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.test.mjs)
foreach(file ${web_tests})
  get_filename_component(name ${file} NAME_WE)
  add_test(NAME web_${name}
    COMMAND ${CMAKE_COMMAND} -E env VELK_SITE=${web_build}/site VELK_HEADLESS=$<TARGET_FILE:velk_app_headless>
      node --test ${file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/web)
  set_tests_properties(web_${name} PROPERTIES FIXTURES_REQUIRED web TIMEOUT 300 RESOURCE_LOCK web_page LABELS web)
endforeach()
