# Helpers that make the project's own targets.

# tessaly_area(<area> SOURCES <files>... [DEPENDS <libs>...]): the static library
# `tessaly_<area>` of one folder of src/. Areas stay plain static libraries; the
# plugin and the tools link them.
function(tessaly_area area)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "tessaly_area(${area}) lists no sources")
  endif()
  add_library(tessaly_${area} STATIC ${arg_SOURCES})
  target_include_directories(tessaly_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tessaly_${area} PUBLIC Threads::Threads ${arg_DEPENDS})
endfunction()

# tessaly_plugin(<target> <sources>...): a loadable plugin made of the entry
# points in src/lib.cpp, the frame, and the given job-body sources. It exports
# the library header and nothing else, as src/exports.map says.
function(tessaly_plugin target)
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/src/lib.cpp ${ARGN})
  target_link_libraries(${target} PRIVATE tessaly_frame)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/exports.map)
  target_link_options(${target} PRIVATE LINKER:--version-script=${PROJECT_SOURCE_DIR}/src/exports.map)
  if(TESSALY_SANITIZE STREQUAL "")
    # Sanitizer runtimes resolve their symbols from the executable.
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()

# tessaly_install_tool(<target> <summary>): installs a tool under bindir with a
# manual page under mandir/man1, made from the tool's own --help.
function(tessaly_install_tool target summary)
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${target}> -DNAME=${target}
            -DSUMMARY=${summary} -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-manpage ALL DEPENDS ${page})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
