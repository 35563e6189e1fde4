# Windows: what `cmake --install` puts in place and `cpack -G ZIP` packs, in
# one folder: the four programs, a README in Windows text (README.txt, CR LF)
# beside the Markdown one, the licence and the changelog, the manual pages as
# plain text and the examples.
find_program(COHENCELL_GROFF groff)
if(NOT COHENCELL_GROFF)
  message(FATAL_ERROR "groff is needed to render the manual pages as text for the Windows package")
endif()

set(manual_text)
foreach(page cohencell cohencell-diagnose cohencell-assign cohencell-peaks)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${CMAKE_CURRENT_BINARY_DIR}/${page}.1 @ONLY)
  # UTF-8 text (the pages use θ and Å), without hyphenation, overstriking or
  # terminal escapes.
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt
    COMMAND ${COHENCELL_GROFF} -man -rHY=0 -Tutf8 -P-cbou ${CMAKE_CURRENT_BINARY_DIR}/${page}.1
            > ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page}.1
    COMMENT "Rendering the ${page} manual page as text"
    VERBATIM)
  list(APPEND manual_text ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
endforeach()
add_custom_target(manual_text ALL DEPENDS ${manual_text})

# The README for Notepad and the console: CR LF line ends.
configure_file(cmake/README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README-lf.txt @ONLY)
file(READ ${CMAKE_CURRENT_BINARY_DIR}/README-lf.txt windows_readme)
string(REPLACE "\n" "\r\n" windows_readme "${windows_readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${windows_readme}")

install(TARGETS cohencell cohencell-diagnose cohencell-assign cohencell-peaks RUNTIME DESTINATION .)
install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/README.txt LICENSE CHANGELOG.md ${manual_text} DESTINATION .)
file(GLOB example_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.TRV ${PROJECT_SOURCE_DIR}/examples/*.OUT
     ${PROJECT_SOURCE_DIR}/examples/*.csv)
install(FILES ${example_files} examples/README.md DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME cohencell)
set(CPACK_PACKAGE_VENDOR "cohencell developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "refine unit-cell dimensions from indexed powder-diffraction lines")
set(CPACK_PACKAGE_FILE_NAME cohencell-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
