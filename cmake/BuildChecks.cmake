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
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's may-be-used-uninitialized analysis misfires on instrumented code (std::regex's
    # automaton in libstdc++ 12); the ordinary and developer builds keep the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# lld, where installed (scripts/setup.sh installs it), links several times faster than the
# system's default linker: the largest test program in 2.3 s instead of 8.5 s. Split debug
# information (-gsplit-dwarf) was timed too and left off: file by file it saved 15-20 %, but over a
# clean unity build no compiling at all (1365 s against 1372 s).
option(Q58_LLD "Link with lld where it is installed" ON)
if(Q58_LLD)
  find_program(Q58_LLD_PROGRAM ld.lld)
  if(Q58_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Unity builds: each target's files are compiled in batches of eight, one compiler run a batch,
# so Qt's and the standard library's headers are parsed once a batch rather than once a file.
# A file whose own declarations cannot meet another file's in one batch is left out where its
# folder adds it (SKIP_UNITY_BUILD_INCLUSION). Names in unnamed namespaces are therefore unique
# within a target. Off: every file compiles on its own (the quicker choice while editing one).
option(Q58_UNITY_BUILD "Compile each target's files in batches (unity build)" ON)
if(Q58_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes the classes of a batched file for a header's and warns that a test fixture in
    # an unnamed namespace is the base of GoogleTest's test classes; compiled alone it does not.
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# Precompiled headers for Qt, QCustomPlot and the heavy standard headers (cmake/pch/). Off by
# default: on a clean 2-core build they cost more than they save, and through ccache far more.
# Every file loads the whole set of its kind, and the Qt set holds every Widgets header and
# QCustomPlot. Timed file by file over the first 184 files of a clean build: widget files without
# charts took 2.2 times as long, core files 1.07 times, only chart files less (0.92 times, and
# those no longer include all of Qt without it); 21 % more compiling in all (2068 s against
# 1707 s) before building the precompiled headers themselves. Through ccache (the launcher sets
# the sloppiness they need) a second clean build of the foundations tests hit all of its files
# either way, but took 270 s with them against 19 s without: each hit hashes its precompiled
# header, 120 to 470 MB. A leaner set might pay: time it with scripts/build_times.sh first.
option(Q58_PCH "Precompile the heavy headers" OFF)
