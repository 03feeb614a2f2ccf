# Build checks the presets switch on (CMakePresets.json): a stricter warning set, sanitizers,
# precompiled headers.

# The developers' warnings, on top of -Wall -Wextra. The dev preset also makes every warning an
# error (CMAKE_COMPILE_WARNING_AS_ERROR), so a warning never lands. Left out: -Wlogical-op (flags
# `errno == EAGAIN || errno == EWOULDBLOCK`, equal on Linux) and -Wformat-nonliteral (strftime
# with a caller's pattern).
option(Q58_STRICT_WARNINGS "Compile our code with the stricter warning set" OFF)
set(Q58_STRICT_WARNING_FLAGS
    -Wpedantic
    -Wnon-virtual-dtor
    -Woverloaded-virtual
    -Wcast-align
    -Wformat-security
    -Wduplicated-cond
    -Wundef)

# Sanitizers for the whole tree, third-party code we compile included: "address;undefined" or
# "thread" (the two cannot be combined).
set(Q58_SANITIZE "" CACHE STRING "Sanitizers for the whole tree: address;undefined, or thread")
if(Q58_SANITIZE)
  if("thread" IN_LIST Q58_SANITIZE AND "address" IN_LIST Q58_SANITIZE)
    message(FATAL_ERROR "Q58_SANITIZE: thread cannot be combined with address")
  endif()
  list(JOIN Q58_SANITIZE "," _q58_san)
  add_compile_options(-fsanitize=${_q58_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_q58_san})
  if("undefined" IN_LIST Q58_SANITIZE)
    # Undefined behaviour ends the test that meets it instead of scrolling past in its log.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Precompiled headers for Qt, QCustomPlot and the heavy standard headers (cmake/pch/).
option(Q58_PCH "Precompile the heavy headers" OFF)
