# The version of Debian's nlohmann-json, for find_package(nlohmann_json 3).
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
