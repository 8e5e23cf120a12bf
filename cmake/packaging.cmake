# Installing kfl14 and kfl14-sim with their manual pages and notes, and the
# Debian package: cmake --install BUILD [--prefix DIR], or cpack in BUILD.
include(GNUInstallDirs)

foreach(program kfl14 kfl14-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Manual pages go in compressed, as Debian keeps them.
set(kfl14_man_pages ${PROJECT_SOURCE_DIR}/docs/man/kfl14.1 ${PROJECT_SOURCE_DIR}/docs/man/kfl14-sim.1)
find_program(KFL14_GZIP gzip)
if(KFL14_GZIP)
  set(kfl14_man_outputs)
  foreach(page IN LISTS kfl14_man_pages)
    get_filename_component(name ${page} NAME)
    set(copy ${CMAKE_BINARY_DIR}/man/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${copy}
      COMMAND ${KFL14_GZIP} -9 -n -f ${copy}
      DEPENDS ${page}
      COMMENT "Compressing the manual page ${name}"
      VERBATIM)
    list(APPEND kfl14_man_outputs ${copy}.gz)
  endforeach()
  add_custom_target(kfl14_man ALL DEPENDS ${kfl14_man_outputs})
  install(FILES ${kfl14_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${kfl14_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(kfl14_docs ${PROJECT_SOURCE_DIR}/docs/README.Debian)
foreach(doc ${PROJECT_SOURCE_DIR}/README.md)
  if(EXISTS ${doc})
    list(APPEND kfl14_docs ${doc})
  endif()
endforeach()
install(FILES ${kfl14_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(KFL14_MAINTAINER "kfl14 maintainers <kfl14@localhost>" CACHE STRING
    "Maintainer field of the Debian package: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kfl14)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kfl14")
set(CPACK_PACKAGE_CONTACT ${KFL14_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "writes and backs up Game Boy cartridges through the Tolvar parallel-port card")
set(CPACK_PACKAGE_DESCRIPTION
    "kfl14 drives the Tolvar card, an adapter on a PC's parallel (printer) port that holds a Game Boy
cartridge. It writes ROM images into flash cartridges (Winbond 4-Mbit and Macronix 16-Mbit chips)
and verifies them, backs up and verifies any cartridge, checks a ROM file's header and checksum,
saves, loads and tests the cartridge's save RAM, and erases and identifies the flash chip. It
reaches the port through the kernel's ppdev driver or by raw port I/O.
kfl14-sim makes simulated benches (the card, the mappers and both flash chips) on which kfl14 runs
without hardware, and writes Game Boy test images.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KFL14_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the programs need (libstdc++,
# libtomlplusplus3 for kfl14-sim); without it they are named by hand.
find_program(KFL14_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KFL14_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libtomlplusplus3")
endif()
include(CPack)
