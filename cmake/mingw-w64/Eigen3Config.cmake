# Eigen (Debian's libeigen3-dev, header-only) for the MinGW-w64 cross build:
# its folder /usr/include/eigen3 holds Eigen's headers only.
if(NOT TARGET Eigen3::Eigen AND IS_DIRECTORY /usr/include/eigen3/Eigen)
  add_library(Eigen3::Eigen INTERFACE IMPORTED)
  set_target_properties(Eigen3::Eigen PROPERTIES INTERFACE_INCLUDE_DIRECTORIES /usr/include/eigen3)
endif()
set(Eigen3_FOUND TRUE)
set(Eigen3_VERSION 3.4.0)
