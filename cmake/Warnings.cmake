# One interface target carries the warning flags; every target of ours links it.
add_library(morvane_warnings INTERFACE)
if(MSVC)
  target_compile_options(morvane_warnings INTERFACE /W4 /utf-8)
else()
  target_compile_options(morvane_warnings INTERFACE -Wall -Wextra)
endif()

# Links the warning flags into each named target of this project.
function(morvane_warnings)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE morvane_warnings)
  endforeach()
endfunction()
