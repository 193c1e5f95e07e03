# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): which
# components of the build tree go into which package.
set(ramparo_tree "${CPACK_RAMPARO_BINARY_DIR}")
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${ramparo_tree};ramparo;deb;/")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${ramparo_tree};ramparo;tarball;/")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${ramparo_tree};ramparo;windows;/")
  # Explorer's "Extract All" makes the folder; the zip needs none inside.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
