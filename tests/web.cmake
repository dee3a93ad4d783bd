# The web page in the system's Chromium: built with emscripten into a tree of
# its own, served on a free localhost port, driven by Playwright, and compared
# with the headless program for the same keys.
add_test(NAME web_page
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/web/run.sh ${CMAKE_CURRENT_BINARY_DIR}/web-page $<TARGET_FILE:velk_app_headless>)
set_tests_properties(web_page PROPERTIES TIMEOUT 900 RESOURCE_LOCK web_page)
