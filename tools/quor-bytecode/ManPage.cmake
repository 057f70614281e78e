cmake_minimum_required(VERSION 3.20)
# Makes the man page of quor-bytecode from its own help texts: help2man
# turns `quor-bytecode --help` and `--version` into the page, and the help
# of each command becomes a section of its own.
#   cmake -DTOOL=... -DHELP2MAN=... -DOUTPUT=... -P ManPage.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE top_help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()

# The commands are the lines of the "Commands:" group of the usage.
string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" commands_block "${top_help}")
string(REGEX MATCHALL "\n  [a-z]+ " command_lines "${commands_block}")
set(details "[COMMANDS]\n")
foreach(line IN LISTS command_lines)
  string(STRIP "${line}" command)
  if(command STREQUAL "help")
    continue()
  endif()
  execute_process(COMMAND ${TOOL} help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} help ${command} failed")
  endif()
  # Shown as written: backslashes escaped, and no line taken for a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND details ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
get_filename_component(include_file ${OUTPUT} DIRECTORY)
set(include_file ${include_file}/quor-bytecode.h2m)
file(WRITE ${include_file} "${details}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --include=${include_file}
          "--name=write, read, check, inspect and format Quor bytecode files"
          --output=${OUTPUT} ${TOOL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${TOOL}")
endif()
