cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix, with and without the debug
# component, and checks that the installed library carries no debug
# information but names its debug file, which holds it.
# Arguments: -DBUILD=<build folder> -DPREFIX=<scratch prefix>
# -DINSTALLED=<library, relative to the prefix> -DDEBUG_FILE=<its debug file,
# relative to the prefix> -DOBJDUMP=<objdump of the target>.
file(REMOVE_RECURSE ${PREFIX})
foreach(component IN ITEMS "" debug)
  set(only)
  if(component)
    set(only --component ${component})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} ${only}
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake --install ${only} failed")
  endif()
endforeach()

function(sections file out)
  execute_process(COMMAND ${OBJDUMP} -h ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${file}")
  endif()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

sections(${PREFIX}/${INSTALLED} library)
if(library MATCHES "\\.debug_info")
  message(FATAL_ERROR "${INSTALLED} was installed with its debug information")
endif()
if(NOT library MATCHES "\\.gnu_debuglink")
  message(FATAL_ERROR "${INSTALLED} does not name its debug file")
endif()
sections(${PREFIX}/${DEBUG_FILE} debug)
if(NOT debug MATCHES "\\.debug_info")
  message(FATAL_ERROR "${DEBUG_FILE} holds no debug information")
endif()
file(REMOVE_RECURSE ${PREFIX})
