# Installing kfl14, kfl14-sim and kfl14-photos with their manual pages, notes, bash
# completions and system files, and the Debian package:
# cmake --install BUILD [--prefix DIR], or cpack in BUILD.
include(GNUInstallDirs)

# A stripped install (cpack's) also drops the .comment and .note sections,
# which name the compiler and hold nothing the programs need, as Debian's
# own packages do.
foreach(program kfl14 kfl14-sim kfl14-photos)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
  endif()
endforeach()

set(kfl14_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(kfl14_generated ${CMAKE_BINARY_DIR}/packaging)

# Debian keeps manual pages and changelogs compressed, with no time stamp.
find_program(KFL14_GZIP gzip)
set(kfl14_compressed)
function(kfl14_compressed_copy source name destination)
  if(KFL14_GZIP)
    set(copy ${kfl14_generated}/gz/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
      COMMAND ${KFL14_GZIP} -9 -n -f ${copy}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    set(kfl14_compressed ${kfl14_compressed} ${copy}.gz PARENT_SCOPE)
    install(FILES ${copy}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

foreach(page kfl14.1 kfl14-sim.1 kfl14-photos.1)
  kfl14_compressed_copy(${PROJECT_SOURCE_DIR}/docs/man/${page} ${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The maintainer of the package: the Debian tools' DEBFULLNAME and DEBEMAIL,
# else the git identity of the source tree. A host-only address such as
# name@localhost reaches nobody and is replaced by that default.
set(kfl14_maintainer "")
if(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(kfl14_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.name WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} config user.email WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_name AND git_email)
      set(kfl14_maintainer "${git_name} <${git_email}>")
    endif()
  endif()
endif()
set(KFL14_MAINTAINER "${kfl14_maintainer}" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
if(KFL14_MAINTAINER MATCHES "@localhost")
  message(STATUS "KFL14_MAINTAINER ${KFL14_MAINTAINER} is no mail address; using \"${kfl14_maintainer}\"")
  set(KFL14_MAINTAINER "${kfl14_maintainer}" CACHE STRING
      "Maintainer of the Debian package: Name <address>" FORCE)
endif()

# The copyright file in Debian's machine-readable format, from LICENSE: its
# "Copyright (c)" line names the holders, the text after it is the licence.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kfl14_licence)
if(NOT kfl14_licence MATCHES "Copyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE holds no \"Copyright (c) YEAR HOLDER\" line followed by the licence text")
endif()
set(kfl14_holders ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" kfl14_licence_text)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" kfl14_licence_text "${kfl14_licence_text}")
string(REPLACE "\n" "\n " kfl14_licence_text "${kfl14_licence_text}")
file(CONFIGURE OUTPUT ${kfl14_generated}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kfl14

Files: *
Copyright: @kfl14_holders@
License: Expat
 @kfl14_licence_text@
")

configure_file(${kfl14_packaging}/changelog.in ${kfl14_generated}/changelog @ONLY)
kfl14_compressed_copy(${kfl14_generated}/changelog changelog ${CMAKE_INSTALL_DOCDIR})

# The installed guide is the README's user guide, the part that holds on an
# installed system; the documents it points to lie beside it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md kfl14_readme)
if(NOT kfl14_readme MATCHES "\n(## User guide\n.*)\n## Building by hand\n")
  message(FATAL_ERROR "README.md has no \"## User guide\" section followed by \"## Building by hand\"")
endif()
string(REPLACE "](docs/" "](" kfl14_guide "${CMAKE_MATCH_1}")
file(CONFIGURE OUTPUT ${kfl14_generated}/user-guide.md @ONLY CONTENT "# kfl14\n\n@kfl14_guide@")

install(FILES ${kfl14_generated}/copyright ${kfl14_generated}/user-guide.md
              ${PROJECT_SOURCE_DIR}/docs/README.Debian ${PROJECT_SOURCE_DIR}/docs/durations.md
              ${PROJECT_SOURCE_DIR}/docs/camera-album.png
              ${PROJECT_SOURCE_DIR}/docs/mends.md ${PROJECT_SOURCE_DIR}/docs/hardware.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(kfl14_compressed_docs ALL DEPENDS ${kfl14_compressed})

# bash-completion loads these from share/bash-completion/completions of any
# folder in XDG_DATA_DIRS (/usr/local/share and /usr/share by default).
install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/kfl14 ${PROJECT_SOURCE_DIR}/tools/completion/kfl14-sim
              ${PROJECT_SOURCE_DIR}/tools/completion/kfl14-photos
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# udev and systemd-modules-load read lib/udev/rules.d and lib/modules-load.d
# under /usr and /usr/local.
set(KFL14_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "udev rules folder, under the install prefix")
set(KFL14_MODULES_LOAD_DIR lib/modules-load.d CACHE STRING "modules-load.d folder, under the install prefix")
install(FILES ${kfl14_packaging}/60-kfl14-parport.rules DESTINATION ${KFL14_UDEV_RULES_DIR})
install(FILES ${kfl14_packaging}/modules-load.conf DESTINATION ${KFL14_MODULES_LOAD_DIR} RENAME kfl14.conf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kfl14)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kfl14 developers")
set(CPACK_PACKAGE_CONTACT ${KFL14_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "writes and backs up Game Boy cartridges through the Tolvar parallel-port card")
file(READ ${kfl14_packaging}/description.txt CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KFL14_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The completions work only where bash-completion loads them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_checks.cmake)
# dpkg-shlibdeps finds the libraries the programs need: the C and C++
# runtimes, for the dumps' hashes and DATs zlib, OpenSSL's libcrypto,
# pugixml and libzip, and libpng, which kfl14-photos writes its pictures
# with (toml++ is compiled in), and libmgba, whose cartridge kfl14-sim
# runs for a bench made with --cartridge mgba. Without it they are named
# by hand.
find_program(KFL14_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KFL14_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, zlib1g, libssl3, libpugixml1v5, libzip4, libpng16-16")
  if(KFL14_HAVE_MGBA)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libmgba0.10")
  endif()
endif()
include(CPack)
