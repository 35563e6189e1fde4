# CLI11 (Debian's header-only libcli11-dev) for the MinGW-w64 cross build: the
# command line of cohencell.
include(${CMAKE_CURRENT_LIST_DIR}/header_only.cmake)
cohencell_cross_header_only(CLI11::CLI11 CLI CLI11_FOUND)
include(/usr/share/cmake/CLI11/CLI11ConfigVersion.cmake OPTIONAL)
