# Turns one scdoc page into a compressed roff page. Run as a script:
#   cmake -DSCDOC=<scdoc> -DINPUT=<page.N.scd> -DOUTPUT=<page.N.gz>
#         -DVERSION=<v> -DSUMMARY=<one line> -DEPOCH=<seconds> -P manpage.cmake
# @VERSION@ and @SUMMARY@ in the page are replaced first. The page's date is
# SOURCE_DATE_EPOCH when the environment has it, else EPOCH (the date of the
# latest release), and gzip is told to keep no name or time: two builds of the
# same sources write the same bytes.

cmake_policy(VERSION 3.25)

file(READ ${INPUT} page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@SUMMARY@" "${SUMMARY}" page "${page}")
string(REGEX REPLACE "\\.gz$" "" roff ${OUTPUT})
set(filled ${roff}.scd)
file(WRITE ${filled} "${page}")

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
endif()
execute_process(COMMAND ${SCDOC} INPUT_FILE ${filled} OUTPUT_FILE ${roff}
                ERROR_VARIABLE complaint RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc refused ${INPUT}: ${complaint}")
endif()
execute_process(COMMAND gzip -9 --no-name --stdout ${roff} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${roff}")
endif()
file(REMOVE ${filled})
