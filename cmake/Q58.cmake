# Helpers shared by the folders' CMakeLists.

# Designated initialisers that leave members to their defaults are how options are passed here;
# -Wextra's missing-initializer warning would flag each of them.
set(Q58_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(Q58_STRICT_WARNINGS)
  # The developers' set (the dev preset also makes every warning an error).
  list(APPEND Q58_WARNINGS ${Q58_STRICT_WARNING_FLAGS})
endif()

# q58_precompile(<target> <kind> [OWN])
# Precompiled headers: the first target of a kind builds cmake/pch/<kind>.hpp, later targets of
# that kind reuse its precompiled header; OWN: the target builds its own. Kinds: core (no Qt),
# qt (widgets), test_core, test_gui. A kind's targets must be compiled with the same
# code-generation options and macros (core targets without -fPIC, Qt targets with it);
# -Winvalid-pch reports one that is not.
function(q58_precompile target kind)
  if(NOT Q58_PCH)
    return()
  endif()
  if("OWN" IN_LIST ARGN)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${kind}.hpp)
    return()
  endif()
  get_property(_host GLOBAL PROPERTY Q58_PCH_HOST_${kind})
  if(_host)
    target_precompile_headers(${target} REUSE_FROM ${_host})
  else()
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${kind}.hpp)
    set_property(GLOBAL PROPERTY Q58_PCH_HOST_${kind} ${target})
  endif()
endfunction()

# q58_library(<target> [QT] [GROUPS <sub-folders...>] LIBS <libs...>)
# One library per folder, built from the folder's own .cpp files and those of the
# sub-folders named in GROUPS (which only sort the folder's files by role); other
# sub-folders are libraries of their own. Files added are picked up on the next build.
function(q58_library target)
  cmake_parse_arguments(ARG "QT" "" "LIBS;GROUPS" ${ARGN})
  set(_src_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_hdr_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  foreach(_g ${ARG_GROUPS})
    list(APPEND _src_globs ${CMAKE_CURRENT_SOURCE_DIR}/${_g}/*.cpp)
    list(APPEND _hdr_globs ${CMAKE_CURRENT_SOURCE_DIR}/${_g}/*.hpp)
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${_src_globs})
  file(GLOB _hdr CONFIGURE_DEPENDS ${_hdr_globs})
  if(NOT _src)
    # A folder whose code is still to come: a header-only target keeps the arrows in place.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${_src} ${_hdr})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${Q58_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  if(ARG_QT)
    q58_precompile(${target} qt)
  else()
    q58_precompile(${target} core)
  endif()
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    # Moc only reruns when a header it already knows changes; when the folder's header list
    # changes, drop its time stamp so a header that joined the folder is moc'ed too.
    set(_list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt)
    set(_old "")
    if(EXISTS ${_list_file})
      file(READ ${_list_file} _old)
    endif()
    if(NOT _old STREQUAL "${_hdr}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
      file(WRITE ${_list_file} "${_hdr}")
    endif()
  endif()
endfunction()

# q58_test(<name> [CORE [THREADED]] LIBS <libs...>)
# One GoogleTest program per tests/ folder from its *_test.cpp files. CORE: a core library's
# tests, with a main that has no Qt and no event loop; otherwise the widget tests' main
# (QApplication, offscreen). THREADED: core tests that run threads of their own (drivers), which
# scripts/sanitize.sh also runs under the thread sanitizer. Each test case is a ctest test of
# its own, labelled "core" or "gui", "threaded" for THREADED, and with the folder's name
# (device_tests: "device"), so `ctest -L` picks a set.
function(q58_test name)
  cmake_parse_arguments(ARG "CORE;THREADED" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_compile_options(${name} PRIVATE ${Q58_WARNINGS})
  if(ARG_CORE)
    target_link_libraries(${name} PRIVATE q58_test_main_core ${ARG_LIBS})
    q58_precompile(${name} test_core)
    set(_labels core)
    if(ARG_THREADED)
      list(APPEND _labels threaded)
    endif()
  else()
    target_link_libraries(${name} PRIVATE q58_test_main ${ARG_LIBS})
    # Qt Test defines each program's own build folder (QT_TESTCASE_BUILDDIR) in its files, so
    # a widget test program cannot reuse another target's precompiled header.
    q58_precompile(${name} test_gui OWN)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    set(_labels gui)
  endif()
  string(REGEX REPLACE "_tests$" "" _folder ${name})
  list(APPEND _labels ${_folder})
  # Sanitized programs run several times slower.
  set(_timeout 300)
  if(Q58_SANITIZE)
    set(_timeout 1200)
  endif()
  # The discovered tests' properties take one value each (a list would be split into false
  # property names), so the labels go on the test folder, which holds only this program.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${_labels})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${_timeout})
endfunction()
