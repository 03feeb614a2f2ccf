# The installation tree ("files") beside the programs in bin/: a copy of the source tree's
# files/, refreshed by the build whenever a file there changes. A copy, never a link: what the
# program or a tool writes into its installation tree stays out of the checkout.
file(GLOB_RECURSE _q58_installation_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false
     ${CMAKE_SOURCE_DIR}/files/*)
set(_q58_installation_stamp ${CMAKE_BINARY_DIR}/q58_installation_tree.stamp)
# A link from an older build is replaced at once, so nothing writes through it meanwhile.
if(IS_SYMLINK ${CMAKE_BINARY_DIR}/bin/files)
  file(REMOVE ${CMAKE_BINARY_DIR}/bin/files)
  file(REMOVE ${_q58_installation_stamp})
endif()
add_custom_command(
  OUTPUT ${_q58_installation_stamp}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/files -DDESTINATION=${CMAKE_BINARY_DIR}/bin/files
          -P ${CMAKE_SOURCE_DIR}/cmake/CopyInstallationTree.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${_q58_installation_stamp}
  DEPENDS ${_q58_installation_sources} ${CMAKE_SOURCE_DIR}/cmake/CopyInstallationTree.cmake
  COMMENT "Copying the installation tree to bin/files"
  VERBATIM)
add_custom_target(q58_installation_tree ALL DEPENDS ${_q58_installation_stamp})

# q58_programs_need_installation_tree(<folder>)
# Every program defined in <folder> and below is built after the copy, so a program built on
# its own (a test program, a tool) finds its installation tree.
function(q58_programs_need_installation_tree folder)
  get_property(_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      add_dependencies(${_target} q58_installation_tree)
    endif()
  endforeach()
  get_property(_folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _folders)
    q58_programs_need_installation_tree(${_sub})
  endforeach()
endfunction()
