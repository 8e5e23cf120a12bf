# Removes every folder in SCRATCH that a failing test did not keep (no
# .kept file in it): those of tests that passed and were killed before
# they could remove their own.
file(GLOB entries LIST_DIRECTORIES true "${SCRATCH}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}" AND NOT EXISTS "${entry}/.kept")
    file(REMOVE_RECURSE "${entry}")
  elseif(NOT IS_DIRECTORY "${entry}")
    file(REMOVE "${entry}")
  endif()
endforeach()
