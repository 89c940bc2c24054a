# Warning flags shared by every target of this project. AGIM_STRICT_WARNINGS turns warnings into
# errors and adds a few stricter ones the code is clean under.
option(AGIM_STRICT_WARNINGS "Treat warnings as errors and turn on the stricter warnings" OFF)

function(agim_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(AGIM_STRICT_WARNINGS)
    target_compile_options(${target} PRIVATE -Werror STRICT_FLAGS_TBD)
  endif()
endfunction()
