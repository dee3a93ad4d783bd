# The Debian package as scripts/package.sh builds it (a tree of its own, with
# Debian's flags), its contents and lintian, and an install into a throwaway
# Debian 12 root. The sanitizer build makes the same package: once is enough.
if(VELK_SANITIZE)
  return()
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb_dir ${CMAKE_CURRENT_BINARY_DIR}/package)
set(deb ${deb_dir}/velk-app_${PROJECT_VERSION}-1_${deb_arch}.deb)

add_test(NAME package_build
  COMMAND ${CMAKE_COMMAND} -E env CMAKE_BUILD_PARALLEL_LEVEL=2
    bash ${CMAKE_CURRENT_SOURCE_DIR}/package/build.sh ${PROJECT_SOURCE_DIR} ${deb_dir} ${deb})
set_tests_properties(package_build PROPERTIES FIXTURES_SETUP velk_deb TIMEOUT 600)

add_test(NAME package_contents
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/contents.sh ${deb} ${PROJECT_VERSION})
set_tests_properties(package_contents PROPERTIES FIXTURES_REQUIRED velk_deb TIMEOUT 300)

add_test(NAME package_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/install.sh ${deb} ${CMAKE_CURRENT_BINARY_DIR}/package-cache)
set_tests_properties(package_install PROPERTIES FIXTURES_REQUIRED velk_deb TIMEOUT 600 SKIP_RETURN_CODE 77)
