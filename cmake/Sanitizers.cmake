# MORVANE_SANITIZE builds everything with the compiler's sanitizers, for test runs only
# (scripts/sanitize.sh): "address,undefined" or "thread" (which cannot be combined with
# address). Empty, the default, builds without them.
set(MORVANE_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (tests only)")
if(MORVANE_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "MORVANE_SANITIZE is for GCC and Clang builds")
  endif()
  add_compile_options(-fsanitize=${MORVANE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MORVANE_SANITIZE})
  if(MORVANE_SANITIZE MATCHES "undefined")
    # Undefined behaviour fails the test instead of printing a line and going on.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
