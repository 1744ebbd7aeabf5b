cmake_minimum_required(VERSION 3.25)
# Installs a Windows build, builds the Visual Studio style consumers (C and
# C++) against the installed package and runs them beside the DLL.
# Arguments: -DBUILD=<Windows build folder> -DWORK=<scratch folder>
#   -DEMULATOR=<command that runs a Windows program, words separated by "|"> -DFOLDER=<the
#   configuration folder for the run> -DEXPECT=<regular expression the C
#   program's output matches>
set(source ${CMAKE_CURRENT_LIST_DIR})
file(REMOVE_RECURSE ${WORK})
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
endfunction()
step(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/install)
step(${CMAKE_COMMAND} -S ${source} -B ${WORK}/build -G Ninja -DCMAKE_TOOLCHAIN_FILE=${source}/toolchain.cmake
     -DCMAKE_PREFIX_PATH=${WORK}/install)
step(${CMAKE_COMMAND} --build ${WORK}/build)
# A Windows consumer ships the DLL beside its program.
file(COPY ${WORK}/install/bin/qor488config.dll DESTINATION ${WORK}/build)
step(${CMAKE_COMMAND} -DPROGRAM=${WORK}/build/msvc_consumer.exe "-DEXPECT=${EXPECT}" "-DEMULATOR=${EMULATOR}"
     -DFOLDER=${FOLDER} -P ${source}/../header/run_consumer.cmake)
step(${CMAKE_COMMAND} -DPROGRAM=${WORK}/build/msvc_consumer_cxx.exe "-DEXPECT=^c\\+\\+ fits, refuses 1.0.0\n$"
     "-DEMULATOR=${EMULATOR}" -DFOLDER=${FOLDER} -P ${source}/../header/run_consumer.cmake)
message(STATUS "the Visual Studio style consumer ran")
