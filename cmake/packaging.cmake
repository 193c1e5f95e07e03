# Release packages made by CPack; tools/make_packages.sh makes them all.
#
#   native Linux build:  ramparo_<version>_<arch>.deb      (dynamic ramparo)
#                        ramparo-<version>-linux-<cpu>.tar.gz (static with
#                                          -DRAMPARO_STATIC_TARBALL=ON)
#   mingw-w64 build:     ramparo-<version>-windows-<cpu>.zip
#
# Each package takes its files from a component of its own that a plain
# `cmake --install` leaves out (EXCLUDE_FROM_ALL); cmake/cpack_generator.cmake
# picks the components at cpack time, once per generator. The script sets
# what makes the bytes reproducible (dates, umask, time zone) and rewrites
# the two archives whose member order and owners CPack takes from the disk.
#
# Every package holds a sample twdata.dat from tools/make_universe, made by
# a native build; a cross build takes the native build's file
# (RAMPARO_SAMPLE_FILE), and the script builds the native tree first.

option(RAMPARO_REPRODUCIBLE
  "Keep the source and build paths out of the binaries (release packages)" OFF)
if(RAMPARO_REPRODUCIBLE AND NOT MSVC)
  # The build tree's map comes last, so it wins for a tree inside the source.
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                      "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endif()

set(RAMPARO_PACKAGE_CONTACT "The Ramparo developers <ramparo@example.org>"
  CACHE STRING "Maintainer of the Debian package, as Name <address>")

set(RAMPARO_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package)

set(RAMPARO_SAMPLE_FILE "" CACHE FILEPATH
  "The packages' sample twdata.dat; empty: made here by make_universe")
if(RAMPARO_SAMPLE_FILE)
  set(RAMPARO_SAMPLE ${RAMPARO_SAMPLE_FILE})
elseif(NOT CMAKE_CROSSCOMPILING)
  set(RAMPARO_SAMPLE ${RAMPARO_PACKAGE_FILES}/sample/twdata.dat)
  # The generator's default seed: the same bytes on every build.
  add_custom_command(OUTPUT ${RAMPARO_SAMPLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RAMPARO_PACKAGE_FILES}/sample
    COMMAND make_universe ${RAMPARO_SAMPLE}
    DEPENDS make_universe
    VERBATIM)
  add_custom_target(package_sample ALL DEPENDS ${RAMPARO_SAMPLE})
else()
  set(RAMPARO_SAMPLE "")
  message(STATUS "The package holds no sample twdata.dat: a cross build "
                 "takes one from a native build (-DRAMPARO_SAMPLE_FILE=...)")
endif()

# Writes the text of IN to OUT with CR LF line ends; again when IN changes.
function(ramparo_write_crlf in out)
  file(READ ${in} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${out} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
endfunction()

if(WIN32)
  # The zip: everything in its top folder, the texts for Notepad.
  install(TARGETS ramparo RUNTIME DESTINATION .
          COMPONENT windows EXCLUDE_FROM_ALL)
  ramparo_write_crlf(${PROJECT_SOURCE_DIR}/README.md
                     ${RAMPARO_PACKAGE_FILES}/README.txt)
  ramparo_write_crlf(${PROJECT_SOURCE_DIR}/LICENSE
                     ${RAMPARO_PACKAGE_FILES}/LICENSE.txt)
  ramparo_write_crlf(${PROJECT_SOURCE_DIR}/doc/HOW-TO-RUN.txt
                     ${RAMPARO_PACKAGE_FILES}/HOW-TO-RUN.txt)
  install(FILES ${RAMPARO_PACKAGE_FILES}/README.txt
                ${RAMPARO_PACKAGE_FILES}/LICENSE.txt
                ${RAMPARO_PACKAGE_FILES}/HOW-TO-RUN.txt
          DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  # The man page, the one reference, as plain text: Windows has no man.
  find_program(RAMPARO_GROFF groff)
  if(RAMPARO_GROFF)
    # -P-cbou: no control sequences and no overstrike; -rHY=0: no
    # hyphenation, so that a search for a word finds it whole.
    execute_process(COMMAND ${RAMPARO_GROFF} -man -Tutf8 -P-cbou -rLL=78n -rHY=0
                            ${PROJECT_BINARY_DIR}/doc/ramparo.1
                    OUTPUT_FILE ${RAMPARO_PACKAGE_FILES}/MANUAL.plain
                    COMMAND_ERROR_IS_FATAL ANY)
    ramparo_write_crlf(${RAMPARO_PACKAGE_FILES}/MANUAL.plain
                       ${RAMPARO_PACKAGE_FILES}/MANUAL.txt)
    install(FILES ${RAMPARO_PACKAGE_FILES}/MANUAL.txt
            DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  else()
    message(STATUS "The zip holds no MANUAL.txt: there is no groff to "
                   "render the man page")
  endif()
  if(RAMPARO_SAMPLE)
    install(FILES ${RAMPARO_SAMPLE} DESTINATION sample
            COMPONENT windows EXCLUDE_FROM_ALL)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  option(RAMPARO_STATIC_TARBALL
    "Link the tarball's ramparo statically, the C library too (release packages)"
    OFF)
  set(tarball_program ramparo)
  if(RAMPARO_STATIC_TARBALL)
    # A program that needs no shared library runs on any x86-64 Linux,
    # whatever its C library. The tool loads nothing at run time; glibc's
    # link-time warning that a static getpwuid_r or getgrgid_r needs its own
    # version's NSS libraries is harmless, as a user or a group whose name
    # cannot be looked up is named by its number.
    add_executable(ramparo_static src/tool/main.cc)
    target_link_libraries(ramparo_static PRIVATE ramparo_core)
    target_compile_options(ramparo_static PRIVATE ${RAMPARO_WARNINGS})
    # Position-independent where the tool chain can, so that its addresses
    # are random on every start as the dynamic build's are.
    include(CheckLinkerFlag)
    check_linker_flag(CXX -static-pie RAMPARO_STATIC_PIE)
    if(RAMPARO_STATIC_PIE)
      target_link_options(ramparo_static PRIVATE -static-pie)
    else()
      target_link_options(ramparo_static PRIVATE -static)
    endif()
    set_target_properties(ramparo_static PROPERTIES
      OUTPUT_NAME ramparo
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)
    set(tarball_program ramparo_static)
  endif()
  # The tarball: bin/ramparo, the man page, the docs and the sample.
  install(TARGETS ${tarball_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT tarball EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/doc/ramparo.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT tarball EXCLUDE_FROM_ALL)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT tarball EXCLUDE_FROM_ALL)
  if(RAMPARO_SAMPLE)
    install(FILES ${RAMPARO_SAMPLE}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/ramparo/sample
            COMPONENT tarball EXCLUDE_FROM_ALL)
  endif()

  # The .deb: what Debian wants in /usr/share/doc and a compressed man page.
  # Dates come from SOURCE_DATE_EPOCH when it is set.
  string(TIMESTAMP RAMPARO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
                 ${RAMPARO_PACKAGE_FILES}/changelog @ONLY)
  # The licence text as the copyright file's stand-alone License paragraph.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
  list(FILTER licence_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
  set(RAMPARO_LICENCE_TEXT "")
  set(text_started OFF)
  foreach(line IN LISTS licence_lines)
    if(line STREQUAL "" AND NOT text_started)
      continue()
    endif()
    set(text_started ON)
    if(line STREQUAL "")
      string(APPEND RAMPARO_LICENCE_TEXT "\n .")
    else()
      string(APPEND RAMPARO_LICENCE_TEXT "\n ${line}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
                 ${RAMPARO_PACKAGE_FILES}/copyright @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md)

  find_program(RAMPARO_GZIP gzip)
  if(RAMPARO_GZIP)
    # Debian compresses man pages and documents over 4 kB with gzip -9n (-n:
    # no name nor time stamp in the header, so the bytes stay the same).
    foreach(plain ${PROJECT_BINARY_DIR}/doc/ramparo.1
                  ${PROJECT_SOURCE_DIR}/README.md
                  ${RAMPARO_PACKAGE_FILES}/changelog)
      get_filename_component(name ${plain} NAME)
      execute_process(COMMAND ${RAMPARO_GZIP} -9n -c ${plain}
                      OUTPUT_FILE ${RAMPARO_PACKAGE_FILES}/${name}.gz
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    install(TARGETS ramparo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT deb EXCLUDE_FROM_ALL)
    # The compilers' names and versions, which Debian's own packaging strips
    # too (after CPack's strip, which keeps them).
    if(CMAKE_OBJCOPY)
      install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\"
                      --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ramparo\"
                      COMMAND_ERROR_IS_FATAL ANY)"
              COMPONENT deb EXCLUDE_FROM_ALL)
    endif()
    # Why lintian's hardening-no-bindnow is expected.
    install(FILES cmake/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME ramparo COMPONENT deb EXCLUDE_FROM_ALL)
    install(FILES ${RAMPARO_PACKAGE_FILES}/ramparo.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT deb EXCLUDE_FROM_ALL)
    # A version without a Debian revision is a native package: changelog.gz.
    install(FILES ${RAMPARO_PACKAGE_FILES}/README.md.gz
                  ${RAMPARO_PACKAGE_FILES}/copyright
                  ${RAMPARO_PACKAGE_FILES}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR}
            COMPONENT deb EXCLUDE_FROM_ALL)
    if(RAMPARO_SAMPLE)
      install(FILES ${RAMPARO_SAMPLE}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/ramparo/sample
              COMPONENT deb EXCLUDE_FROM_ALL)
    endif()
  endif()
  set(CPACK_GENERATOR "DEB;TGZ")
endif()

set(CPACK_PACKAGE_NAME ramparo)
set(CPACK_PACKAGE_VENDOR "The Ramparo developers")
set(CPACK_PACKAGE_CONTACT "${RAMPARO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "place port toll fighters in one random TW2002 sector")
set(CPACK_PACKAGE_DESCRIPTION [[
Ramparo works on twdata.dat, the data file of the TW2002 game, in the
current directory: it picks a random sector whose record has a port and no
fighters, gives it a random number of port toll fighters below a limit of
the sysop's choice, writes that one record back in place, and reports the
sector, the fighters and the port in coloured text. It locks the record it
changes, so it can run beside a running game.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
string(TOLOWER "${CMAKE_SYSTEM_NAME}" RAMPARO_SYSTEM)
set(CPACK_PACKAGE_FILE_NAME
    "ramparo-${PROJECT_VERSION}-${RAMPARO_SYSTEM}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Read at cpack time, per generator; it needs the build tree's path.
set(CPACK_RAMPARO_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator.cmake)

include(CPack)
