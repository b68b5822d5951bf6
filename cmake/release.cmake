# The latest release's date, read from the changelog the package ships: the
# date of the manual pages and, unless the environment sets
# SOURCE_DATE_EPOCH, of every file in the package. Its version must be the
# project's.

set(TESSALY_CHANGELOG ${PROJECT_SOURCE_DIR}/dist/debian/changelog)
file(STRINGS ${TESSALY_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tessaly \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/debian/changelog begins '${changelog_head}', "
                      "not the entry of version ${PROJECT_VERSION}")
endif()
file(STRINGS ${TESSALY_CHANGELOG} changelog_dates REGEX "^ -- .*>  ")
list(GET changelog_dates 0 latest)
string(REGEX REPLACE "^ -- .*>  " "" latest "${latest}")
execute_process(COMMAND date --utc --date=${latest} +%s
                OUTPUT_VARIABLE TESSALY_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT TESSALY_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "dist/debian/changelog: cannot read the date '${latest}'")
endif()
