cmake_minimum_required(VERSION 3.25)
# Runs a program built against the library and matches its output.
# Arguments: -DPROGRAM=<file> -DEXPECT=<regular expression>
#   -DFOLDER=<configuration folder to create for the run, removed after it
#     when it was not there before>
#   -DPROGRAM_DATA=<folder for PROGRAMDATA> (Linux)
#   -DEMULATOR=<command that runs PROGRAM, its words separated by "|">
#     (Windows under Wine)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
if(PROGRAM_DATA)
  set(ENV{PROGRAMDATA} "${PROGRAM_DATA}")
endif()
set(ENV{QOR488CONFIG_LOG} none)
set(made OFF)
if(FOLDER AND NOT EXISTS "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  set(made ON)
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(made)
  file(REMOVE_RECURSE "${FOLDER}")
endif()
string(REPLACE "\r" "" output "${output}")
if(NOT code EQUAL 0 OR NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "${PROGRAM} exited with ${code}\n${output}${errors}\nexpected: ${EXPECT}")
endif()
message(STATUS "${output}")
