cmake_minimum_required(VERSION 3.25)
# The tool writes stdout and stderr only through core/output_writer.cpp,
# where lines for people are escaped: a command that printed directly could
# put a name from gpib.ini on a terminal as it stands. Argument:
# -DSOURCES=<the tool's source folder>.
file(GLOB_RECURSE files RELATIVE ${SOURCES} ${SOURCES}/*.cpp ${SOURCES}/*.h)
list(REMOVE_ITEM files core/output_writer.cpp)
set(direct)
foreach(file IN LISTS files)
  file(STRINGS ${SOURCES}/${file} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "(^|[^a-z_])(printf|puts|putchar|vprintf)[ ]*\\(|(fprintf|fputs|fputc|fwrite|vfprintf)[ ]*\\(.*(stdout|stderr)|std::(cout|cerr|clog)")
      list(APPEND direct "${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(direct)
  list(JOIN direct "\n" shown)
  message(FATAL_ERROR "writes stdout or stderr around the one writer:\n${shown}")
endif()
