# Run at install time, after every file is in place: each directory the
# install put a file in, and each above it up to the prefix, is given read
# and search for everyone. CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS asks
# for 0755, but CMake makes the directories through mkdir, which masks the
# mode with the umask: under umask 077 they came out 0700, and nobody but
# their owner could reach the plugin. Bits are only added, so a directory
# that was there already (/usr/local's 2775 ones) keeps everything it had.
# TESSALY_INSTALLED_DIRS holds the directories, relative to the prefix.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(opened)
foreach(dir IN LISTS TESSALY_INSTALLED_DIRS)
  while(NOT dir STREQUAL "" AND NOT dir STREQUAL ".")
    if(EXISTS "${root}/${dir}")
      list(APPEND opened "${root}/${dir}")
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
if(EXISTS "${root}")
  list(APPEND opened "${root}")
endif()
list(REMOVE_DUPLICATES opened)
if(opened)
  execute_process(COMMAND chmod go+rx ${opened} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot open the installed directories to everyone: ${opened}")
  endif()
endif()
