# An imported target for a header-only Debian package in the cross build: an
# include folder in the build tree holding only a link to the package's own
# header folder, so that the Linux C library headers beside it in /usr/include
# never reach the cross compiler.
function(cohencell_cross_header_only target folder found_var)
  set(${found_var} FALSE PARENT_SCOPE)
  if(NOT IS_DIRECTORY /usr/include/${folder})
    return()
  endif()
  set(staged ${CMAKE_BINARY_DIR}/cross-headers/${folder})
  if(NOT EXISTS ${staged}/${folder})
    file(MAKE_DIRECTORY ${staged})
    file(CREATE_LINK /usr/include/${folder} ${staged}/${folder} SYMBOLIC)
  endif()
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
  endif()
  set(${found_var} TRUE PARENT_SCOPE)
endfunction()
