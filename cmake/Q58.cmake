# Helpers shared by the folders' CMakeLists.

set(Q58_WARNINGS -Wall -Wextra)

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

# q58_test(<name> [CORE] LIBS <libs...>)
# One GoogleTest program per tests/ folder from its *_test.cpp files. CORE: a core library's
# tests, with a main that has no Qt and no event loop; otherwise the widget tests' main
# (QApplication, offscreen). Each test case is a ctest test of its own.
function(q58_test name)
  cmake_parse_arguments(ARG "CORE" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_compile_options(${name} PRIVATE ${Q58_WARNINGS})
  if(ARG_CORE)
    target_link_libraries(${name} PRIVATE q58_test_main_core ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE q58_test_main ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;Q58_SOURCE_DIR=${CMAKE_SOURCE_DIR};Q58_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
               TIMEOUT 300)
endfunction()
