cmake_minimum_required(VERSION 3.25)
# Compares the symbols a built shared library exports with the expected
# list. Arguments: -DLIBRARY=<file> -DEXPECTED=<list> -DTOOL=<nm or objdump>.
if(TOOL MATCHES "objdump")
  # A DLL: the names of its export table.
  execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(.*)" table "${dump}")
  string(REGEX REPLACE "\n[ \t]*\n.*" "" table "${CMAKE_MATCH_1}")
  # Rows "[   n] name"; brackets must go before the names become a list.
  string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\] ([^\n]+)\n?" "\\1;" actual "${table}")
  list(FILTER actual EXCLUDE REGEX "^$")
else()
  execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCHALL "[0-9a-f]+ [TDBRVWi] [^\n]+" rows "${dump}")
  set(actual)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^[0-9a-f]+ . " "" name "${row}")
    list(APPEND actual "${name}")
  endforeach()
endif()
if(failed)
  message(FATAL_ERROR "${TOOL} could not read ${LIBRARY}")
endif()
# Instances of the standard library's templates that an unoptimised build
# leaves weak and visible belong to the standard library, not to ours.
list(FILTER actual EXCLUDE REGEX "^_Z(T[ISV])?[ZNK]*St")

file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
list(SORT actual)
list(SORT expected)
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
if(extra OR missing)
  message(FATAL_ERROR "exports changed\n  not in the contract: ${extra}\n  missing: ${missing}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exports, as expected")
