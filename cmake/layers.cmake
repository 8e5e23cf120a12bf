# The layers' include rule. A library's public include directory is a
# directory of the build tree that holds a link to the library's own
# folder, or to some of its headers, and nothing else. Includes keep the
# form "link/bus.h"; a source sees the headers of its own library and of
# the libraries it links, and an include from any other layer fails to
# compile. A library links PUBLIC only the layer that its callers call
# through (the bus and the link), every other one PRIVATE.

# kfl14_headers(target folder [header...]): target exposes folder/ whole,
# or only the named headers of it. folder may lie inside another folder
# (sim/hardware); its includes then name both ("sim/hardware/card.h").
function(kfl14_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  if(ARGN)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS ARGN)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
