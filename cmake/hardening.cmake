# The packages are built with Debian's hardening flags (fortified C library
# calls, format checks). Our own optimised builds use them too, and what
# they warn about is an error here, so that a package build never meets a
# warning the presets did not fail on first.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wformat -Werror=format-security -Werror=unused-result)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Werror=format-truncation)
  endif()
  # Fortified calls need the optimiser; a sanitizer brings its own checks;
  # flags that already choose a level (dpkg-buildflags) are kept; MinGW's
  # fortified calls need a support library we do not link.
  if(NOT WIN32 AND NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE|-fsanitize")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
endif()
