# Derives the version's text and packed value from cmake/version.cmake and
# generates qor488config_version.h. Expects project() to have run.
string(FIND "dabf" "${QOR_VERSION_PHASE}" qor_phase_index)
if(qor_phase_index LESS 0 OR NOT QOR_VERSION_PHASE MATCHES "^[dabf]$")
  message(FATAL_ERROR "QOR_VERSION_PHASE is ${QOR_VERSION_PHASE}; write d, a, b or f")
endif()
if(PROJECT_VERSION_MAJOR GREATER 255 OR PROJECT_VERSION_MINOR GREATER 15 OR PROJECT_VERSION_PATCH GREATER 15
   OR QOR_VERSION_BUILD GREATER 255)
  message(FATAL_ERROR "${QOR_VERSION} build ${QOR_VERSION_BUILD} does not fit the packed version's fields")
endif()
set(QOR_VERSION_TEXT "${QOR_VERSION}${QOR_VERSION_PHASE}${QOR_VERSION_BUILD}")
math(EXPR QOR_VERSION_PACKED
  "(${PROJECT_VERSION_MAJOR} << 24) | (${PROJECT_VERSION_MINOR} << 20) | (${PROJECT_VERSION_PATCH} << 16) | (${qor_phase_index} * 0x40 << 8) | ${QOR_VERSION_BUILD}"
  OUTPUT_FORMAT HEXADECIMAL)
string(SUBSTRING "${QOR_VERSION_PACKED}" 2 -1 qor_packed_digits)
string(TOUPPER "${qor_packed_digits}" qor_packed_digits)
string(LENGTH "${qor_packed_digits}" qor_packed_length)
while(qor_packed_length LESS 8)
  string(PREPEND qor_packed_digits 0)
  math(EXPR qor_packed_length "${qor_packed_length} + 1")
endwhile()
set(QOR_VERSION_PACKED "0x${qor_packed_digits}")
set(QOR_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/cmake/qor488config_version.h.in
  ${QOR_GENERATED_INCLUDE_DIR}/qor488config_version.h @ONLY)
