# nlohmann-json (Debian's header-only nlohmann-json3-dev) for the MinGW-w64 cross build.
include(${CMAKE_CURRENT_LIST_DIR}/header_only.cmake)
cohencell_cross_header_only(nlohmann_json::nlohmann_json nlohmann nlohmann_json_FOUND)
