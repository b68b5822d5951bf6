# Writes a tool's manual page from its own --help, so the page and the help
# never disagree. Run as a script:
#   cmake -DTOOL=<executable> -DNAME=<name> -DSUMMARY=<one line> -DVERSION=<v>
#         -DOUTPUT=<file.1> -P manpage.cmake

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help exited with ${status}")
endif()

# The help's first paragraph is its usage lines: the synopsis.
string(FIND "${help}" "\n\n" split)
string(SUBSTRING "${help}" 0 ${split} synopsis)
math(EXPR rest "${split} + 2")
string(SUBSTRING "${help}" ${rest} -1 help)
string(REGEX REPLACE "(^|\n)(usage:)? +" "\\1" synopsis "${synopsis}")

# roff: a backslash is written \e, a hyphen \- (so options copy as typed), and
# a line may not begin with a control character.
foreach(part synopsis help)
  string(REPLACE "\\" "\\e" ${part} "${${part}}")
  string(REPLACE "-" "\\-" ${part} "${${part}}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" ${part} "${${part}}")
endforeach()
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name "${NAME}")

file(WRITE ${OUTPUT}
".TH ${title} 1 \"\" \"tessaly ${VERSION}\" \"User Commands\"
.SH NAME
${name} \\- ${SUMMARY}
.SH SYNOPSIS
.nf
${synopsis}
.fi
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
The README of Tessaly, installed with the package.
")
