# The window as screen readers meet it, each file in a session of its own
# (atspi/run.py) with the accessibility bus and registry of at-spi2-core:
# the tree read with pyatspi, Orca itself speaking into a file, and the
# window unchanged where the session's accessibility is missing or
# misbehaves. Debian's python3, which has pyatspi, whatever python3 comes
# first on the path.
set(atspi_dir ${CMAKE_CURRENT_SOURCE_DIR}/atspi)
foreach(name tree quiet orca)
  add_test(NAME atspi_${name}
    COMMAND ${CMAKE_COMMAND} -E env VELK_APP=$<TARGET_FILE:velk_app>
      /usr/bin/python3 ${atspi_dir}/run.py ${name}_test.py
    WORKING_DIRECTORY ${atspi_dir})
  set_tests_properties(atspi_${name} PROPERTIES TIMEOUT 180 LABELS window)
endforeach()
