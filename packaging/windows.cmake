# The Windows program's zip, included by the Windows build (the Debian
# package's rules are in CMakeLists.txt here): the program, a user's README
# with Windows line ends, and the licences, its own and those of the tool
# chain's runtime linked into it.
set(zip_dir ${CMAKE_BINARY_DIR}/zip/velk_app-${VELK_VERSION})
set(zip ${CMAKE_BINARY_DIR}/velk_app-${VELK_VERSION}-windows-x86_64.zip)
set(readme ${CMAKE_BINARY_DIR}/README.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt ${readme} @ONLY NEWLINE_STYLE CRLF)
set(licences "")
foreach(f LICENSE)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${f})
    list(APPEND licences COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${f} ${zip_dir}/${f}.txt)
  endif()
endforeach()
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}/licences
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velk_app> ${zip_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy ${readme} ${zip_dir}/README.txt
  ${licences}
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/mingw-w64-common/copyright ${zip_dir}/licences/mingw-w64-runtime.txt
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/gcc-mingw-w64-base/copyright ${zip_dir}/licences/gcc-runtime.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip velk_app-${VELK_VERSION}
  DEPENDS velk_app ${readme}
  COMMENT "Packing ${zip}")
add_custom_target(velk_app_zip ALL DEPENDS ${zip})
