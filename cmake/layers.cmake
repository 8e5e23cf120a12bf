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

# The layer graph: every library and program of the project with the
# project libraries it may link, from the top down. This table is the one
# statement of it; kfl14_check_layers() holds the build to it: a link
# between two project targets that the table does not list, a project
# target missing from it, or an include of a header that the including
# library's links do not make visible fails the configuration. kfl14_files
# and kfl14_signals are the process layer's headers for the layers under
# the commands (the files seam, the stop path).
set(kfl14_layer_graph
  # the programs
  "kfl14:               kfl14_start kfl14_app kfl14_process"
  # kfl14-sim runs mGBA's cartridge (kfl14_sim_mgba, libmgba) for a bench that holds it; kfl14 never links it
  "kfl14-sim:           kfl14_sim_bench kfl14_sim_hardware kfl14_sim_mgba kfl14_platform kfl14_process kfl14_dump kfl14_fileio kfl14_common"
  "kfl14-photos:        kfl14_photos kfl14_signals"
  "kfl14-benchmark:     kfl14_cost kfl14_flash kfl14_bus kfl14_link kfl14_platform kfl14_sim_backend kfl14_sim_bench kfl14_common"
  "kfl14-dat-benchmark: kfl14_dump"
  # the start-up, above the commands: the only one that links the simulator's backend
  "kfl14_start:         kfl14_platform kfl14_sim_backend kfl14_process kfl14_common"
  # the commands and what they drive
  "kfl14_app:           kfl14_dump kfl14_diagnose kfl14_sram kfl14_rom kfl14_flash kfl14_cost kfl14_link kfl14_process kfl14_platform kfl14_common"
  "kfl14_dump:          kfl14_files kfl14_common"
  "kfl14_diagnose:      kfl14_sram kfl14_rom kfl14_bus kfl14_common"
  "kfl14_sram:          kfl14_rom kfl14_flash kfl14_bus kfl14_files kfl14_common"
  "kfl14_rom:           kfl14_flash kfl14_bus kfl14_files kfl14_common"
  "kfl14_flash:         kfl14_bus kfl14_common"
  "kfl14_bus:           kfl14_link kfl14_common"
  "kfl14_link:          kfl14_platform kfl14_signals kfl14_common"
  "kfl14_files:         kfl14_process"
  "kfl14_signals:       kfl14_process"
  "kfl14_process:       kfl14_platform kfl14_fileio kfl14_common"
  "kfl14_sim_backend:   kfl14_platform kfl14_sim_bench kfl14_sim_kernel kfl14_sim_hardware"
  "kfl14_platform:      kfl14_common"
  "kfl14_cost:"
  "kfl14_common:"
  # reading a regular file and replacing a file, for every program
  "kfl14_fileio:"
  # the simulator
  "kfl14_sim_bench:     kfl14_sim_hardware kfl14_fileio"
  "kfl14_sim_kernel:    kfl14_sim_hardware"
  "kfl14_sim_hardware:"
  # mGBA's cartridge on the card's bus, for kfl14-sim and the tests
  "kfl14_sim_mgba:      kfl14_sim_hardware"
  # kfl14-photos' library, beside the rest: the platform's poll point alone
  "kfl14_photos:        kfl14_platform kfl14_fileio")

# The project libraries a target may link, from the table ("" when it is
# not in the table: found is then false).
function(kfl14_layer_allowed target allowed found)
  set(${found} FALSE PARENT_SCOPE)
  set(${allowed} "" PARENT_SCOPE)
  foreach(row IN LISTS kfl14_layer_graph)
    string(REGEX MATCH "^([^:]+):(.*)$" _ "${row}")
    if(CMAKE_MATCH_1 STREQUAL target)
      string(STRIP "${CMAKE_MATCH_2}" links)
      separate_arguments(links UNIX_COMMAND "${links}")
      set(${allowed} "${links}" PARENT_SCOPE)
      set(${found} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The project's own targets under dir (the tests' targets left out: a test
# may link whatever it checks).
function(kfl14_project_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    if(NOT sub MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      kfl14_project_targets(${sub} more)
      list(APPEND targets ${more})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project targets that target links, directly. With LINK, the items of
# both its link properties, $<LINK_ONLY:...> unwrapped: what it is linked
# with. With USAGE, those it passes on to its callers' compilations (its
# interface links, less the link-only ones): whose headers they see.
function(kfl14_linked target project out mode)
  set(properties INTERFACE_LINK_LIBRARIES)
  if(mode STREQUAL "LINK")
    list(APPEND properties LINK_LIBRARIES)
  endif()
  set(links "")
  foreach(property IN LISTS properties)
    get_target_property(items ${target} ${property})
    if(items)
      foreach(item IN LISTS items)
        if(mode STREQUAL "LINK")
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        endif()
        if(item IN_LIST project)
          list(APPEND links ${item})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# The headers one include names: "link/bus.h" of a source under a library
# is visible when it is the library's own or one that a target of
# visible exposes under its include directory.
function(kfl14_exposers header project out)
  set(found "")
  foreach(target IN LISTS project)
    if(EXISTS ${CMAKE_BINARY_DIR}/include/${target}/${header})
      list(APPEND found ${target})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(kfl14_check_layers)
  kfl14_project_targets(${PROJECT_SOURCE_DIR} all)
  set(project "")
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$" AND
       NOT target STREQUAL "kfl14_warnings")
      list(APPEND project ${target})
    endif()
  endforeach()
  set(failures "")
  foreach(target IN LISTS project)
    kfl14_layer_allowed(${target} allowed found)
    if(NOT found)
      string(APPEND failures "\n  ${target} is not in the layer table: add its row to cmake/layers.cmake")
      continue()
    endif()
    kfl14_linked(${target} "${project}" links LINK)
    foreach(link IN LISTS links)
      if(NOT link IN_LIST allowed)
        string(APPEND failures "\n  ${target} links ${link}, which its row in cmake/layers.cmake does not allow")
      endif()
    endforeach()
    # What the target's sources may include: its own headers and those of
    # the libraries it links, with what those pass on to their callers.
    set(visible ${target})
    set(queue ${links})
    while(queue)
      list(POP_FRONT queue next)
      if(NOT next IN_LIST visible)
        list(APPEND visible ${next})
        kfl14_linked(${next} "${project}" passed USAGE)
        list(APPEND queue ${passed})
      endif()
    endwhile()
    # Its sources and the headers it exposes; an interface library's
    # headers are checked as those of the library behind it.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(listed ${target} SOURCES)
    set(sources "")
    foreach(source IN LISTS listed)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND sources ${source})
    endforeach()
    file(GLOB_RECURSE headers FOLLOW_SYMLINKS ${CMAKE_BINARY_DIR}/include/${target}/*.h)
    list(APPEND sources ${headers})
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
        kfl14_exposers(${header} "${project}" exposers)
        if(NOT exposers)
          continue()  # not a header of a project library (the tests' own, a generated one)
        endif()
        set(seen FALSE)
        foreach(exposer IN LISTS exposers)
          if(exposer IN_LIST visible)
            set(seen TRUE)
          endif()
        endforeach()
        if(NOT seen)
          file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR}/include/${target} ${source})
          if(shown MATCHES "^\\.\\.")
            file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
          endif()
          string(APPEND failures "\n  ${shown} includes ${header}, a header of ${exposers}, which ${target} does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "The layer graph of cmake/layers.cmake is broken:${failures}")
  endif()
endfunction()
