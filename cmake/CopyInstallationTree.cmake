# cmake -DSOURCE=<files folder> -DDESTINATION=<copy> -P CopyInstallationTree.cmake
#
# Brings the copy of the installation tree beside the programs up to date with the source tree:
# files that differ are copied again, files no longer in the source tree are removed. Files that
# hold a key, a password or a code are readable and writable by their owner only, as the
# program keeps them in its data folders. A link left by an older build is replaced by a folder.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST) in a script run with -P
if(NOT SOURCE OR NOT DESTINATION)
  message(FATAL_ERROR "CopyInstallationTree.cmake needs SOURCE and DESTINATION")
endif()
set(_owner_only "installation_settings.json" "libs/gonio/goniometer_settings.json")

if(IS_SYMLINK "${DESTINATION}")
  file(REMOVE "${DESTINATION}")
endif()
file(MAKE_DIRECTORY "${DESTINATION}")

file(GLOB_RECURSE _wanted RELATIVE "${SOURCE}" LIST_DIRECTORIES false "${SOURCE}/*")
file(GLOB_RECURSE _present RELATIVE "${DESTINATION}" LIST_DIRECTORIES false "${DESTINATION}/*")
foreach(_file IN LISTS _present)
  if(NOT _file IN_LIST _wanted)
    file(REMOVE "${DESTINATION}/${_file}")
  endif()
endforeach()
foreach(_file IN LISTS _wanted)
  get_filename_component(_folder "${DESTINATION}/${_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${_folder}")
  file(COPY_FILE "${SOURCE}/${_file}" "${DESTINATION}/${_file}" ONLY_IF_DIFFERENT)
endforeach()
foreach(_file IN LISTS _owner_only)
  if(EXISTS "${DESTINATION}/${_file}")
    file(CHMOD "${DESTINATION}/${_file}" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endforeach()
