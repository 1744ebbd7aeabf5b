# qor_source_date_epoch(VAR): seconds since 1970 that date this source
# tree: SOURCE_DATE_EPOCH when set, the last commit's date in a git
# checkout, otherwise the date of the top CMakeLists.txt.
function(qor_source_date_epoch var)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${var} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
    return()
  endif()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND epoch MATCHES "^[0-9]+$")
      set(${var} ${epoch} PARENT_SCOPE)
      return()
    endif()
  endif()
  file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()
