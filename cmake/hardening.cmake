# The hardening flags of Debian's builds, as dpkg-buildflags gives them with
# every hardening feature on: the fortified C library functions and stack
# protection when compiling, relro and immediate binding when linking.
# Optimisation and debug flags stay the build type's. The fortified
# functions need an optimised build, so Debug builds go without them.
find_program(KFL14_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KFL14_DPKG_BUILDFLAGS)
  return()
endif()

function(kfl14_buildflags area out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${KFL14_DPKG_BUILDFLAGS} --get ${area}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(flags "")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

kfl14_buildflags(CPPFLAGS kfl14_cppflags)
kfl14_buildflags(CXXFLAGS kfl14_cxxflags)
kfl14_buildflags(LDFLAGS kfl14_ldflags)
set(kfl14_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
foreach(flag IN LISTS kfl14_cppflags kfl14_cxxflags)
  add_compile_options($<${kfl14_optimised}:${flag}>)
endforeach()
foreach(flag IN LISTS kfl14_ldflags)
  add_link_options($<${kfl14_optimised}:${flag}>)
endforeach()
