# Boost's headers (Debian's libboost-dev; Boost.Math is header-only) for the
# MinGW-w64 cross build.
include(${CMAKE_CURRENT_LIST_DIR}/header_only.cmake)
cohencell_cross_header_only(Boost::headers boost Boost_FOUND)
