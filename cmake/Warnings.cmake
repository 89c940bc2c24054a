# Warning flags shared by every target of this project. AGIM_STRICT_WARNINGS turns warnings into
# errors and adds stricter ones the code is clean under (shadowed names, missing virtual
# destructors, hidden virtual overloads, non-standard extensions, casts that drop const,
# C-style casts).
option(AGIM_STRICT_WARNINGS "Treat warnings as errors and turn on the stricter warnings" OFF)

function(agim_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(AGIM_STRICT_WARNINGS)
    target_compile_options(${target} PRIVATE -Werror -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic
                                             -Wcast-qual -Wold-style-cast)
  endif()
endfunction()
