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

# `shipped` builds what an install installs and nothing else (no tests, no
# benchmarks): the targets a package needs.
add_custom_target(shipped)

# tessaly_manpage(<name> <section> <summary>): the manual page man/<name>.<section>.scd,
# written as compressed roff into build/man/ and installed under
# mandir/man<section>. Needs scdoc.
function(tessaly_manpage name section summary)
  set(source ${PROJECT_SOURCE_DIR}/man/${name}.${section}.scd)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.${section}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${TESSALY_SCDOC} -DINPUT=${source} -DOUTPUT=${page}
            -DVERSION=${PROJECT_VERSION} -DSUMMARY=${summary} -DEPOCH=${TESSALY_RELEASE_EPOCH}
            -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    COMMENT "Writing the manual page ${name}(${section})"
    VERBATIM)
  add_custom_target(${name}-manpage ALL DEPENDS ${page})
  add_dependencies(shipped ${name}-manpage)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# tessaly_install_tool(<target> <summary>): installs a tool under bindir, with
# its manual page (man/<target>.1.scd, whose NAME line is the summary).
function(tessaly_install_tool target summary)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_dependencies(shipped ${target})
  tessaly_manpage(${target} 1 ${summary})
endfunction()
