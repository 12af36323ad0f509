# Writes a man page from a program's own help texts, so the page says what the program says.
# Run with cmake -P and these variables:
#   PROGRAM   the built program
#   NAME      its installed name
#   SUMMARY   the one line of the NAME section
#   VERSION   the project's version
#   LIST_COMMANDS  ON: every command 'NAME --commands' lists gets a section with its
#             'NAME COMMAND --help' (optional)
#   SEE_ALSO  :-separated names of other pages, section 1 (optional)
#   OUTPUT    the page to write
foreach(var PROGRAM NAME SUMMARY VERSION OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "help_to_man.cmake: ${var} is not set")
    endif()
endforeach()

# A help text as roff: kept as printed (no filling), a backslash and a leading dot or quote
# escaped so that no line is read as a request, a dash as a minus so options can be searched.
function(roff_block text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

function(help_of out)
    execute_process(COMMAND ${PROGRAM} ${ARGN} --help
        OUTPUT_VARIABLE help ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR help STREQUAL "")
        message(FATAL_ERROR "help_to_man.cmake: '${NAME} ${ARGN} --help' failed (${status}): ${err}")
    endif()
    # Usage lines made from argv[0] would carry the build tree's path.
    string(REPLACE "${PROGRAM}" "${NAME}" help "${help}")
    set(${out} "${help}" PARENT_SCOPE)
endfunction()

set(COMMANDS)
if(LIST_COMMANDS)
    execute_process(COMMAND ${PROGRAM} --commands
        OUTPUT_VARIABLE COMMANDS ERROR_VARIABLE err RESULT_VARIABLE status)
    string(STRIP "${COMMANDS}" COMMANDS)
    if(NOT status EQUAL 0 OR COMMANDS STREQUAL "")
        message(FATAL_ERROR "help_to_man.cmake: '${NAME} --commands' failed (${status}): ${err}")
    endif()
    string(REPLACE "\n" ";" COMMANDS "${COMMANDS}")
endif()
string(REPLACE ":" ";" SEE_ALSO "${SEE_ALSO}")
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name_roff "${NAME}")
set(page ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${name_roff} \\- ${SUMMARY}\n")
help_of(help)
roff_block("${help}" block)
string(APPEND page ".SH DESCRIPTION\n${block}")
foreach(command IN LISTS COMMANDS)
    help_of(help ${command})
    roff_block("${help}" block)
    string(APPEND page ".SH COMMAND: ${command}\n${block}")
endforeach()
if(SEE_ALSO)
    list(TRANSFORM SEE_ALSO REPLACE "-" "\\\\-")
    list(TRANSFORM SEE_ALSO APPEND " (1)")
    list(TRANSFORM SEE_ALSO PREPEND ".BR ")
    list(JOIN SEE_ALSO ",\n" see)
    string(APPEND page ".SH SEE ALSO\n${see}\n")
endif()
file(WRITE "${OUTPUT}" "${page}")
