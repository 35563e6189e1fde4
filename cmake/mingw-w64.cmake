# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (GCC 12,
# POSIX threads):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-win && (cd build-win && cpack -G ZIP)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(COHENCELL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${COHENCELL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${COHENCELL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${COHENCELL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${COHENCELL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run under Wine when something must execute them at build time.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Self-contained programs: the GCC runtime, the C++ library and winpthread
# linked in, so that only system DLLs are imported (every executable of the
# build, the platform check included).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(COHENCELL_STATIC ON CACHE STRING "Link the programs fully static")

# The test programs start native processes and are not built here: the golden
# suite runs on the cross-built program through tests/golden/run_external.py.
set(BUILD_TESTING OFF CACHE BOOL "Build the tests")

# Debian's header-only Boost, nlohmann-json, CLI11 and Eigen serve the cross
# build too, through config files in cmake/mingw-w64 that
# expose their own header folders only: /usr/include also holds Linux's C
# library headers.
set(Boost_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "Boost headers for the cross build")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "nlohmann-json for the cross build")
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "CLI11 for the cross build")
set(Eigen3_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "Eigen for the cross build")

# gemmi's CIF parser and the PEGTL under it (the peak-file and pattern
# readers), header-only as well: a folder of links to their two header
# folders alone.
set(cohencell_cross_cif ${CMAKE_BINARY_DIR}/cross-headers/cif)
foreach(folder gemmi tao)
  if(IS_DIRECTORY /usr/include/${folder} AND NOT EXISTS ${cohencell_cross_cif}/${folder})
    file(MAKE_DIRECTORY ${cohencell_cross_cif})
    file(CREATE_LINK /usr/include/${folder} ${cohencell_cross_cif}/${folder} SYMBOLIC)
  endif()
endforeach()
# (Forced over a NOTFOUND of an earlier configure of the same build folder.)
if(NOT GEMMI_INCLUDE_DIR)
  set(GEMMI_INCLUDE_DIR ${cohencell_cross_cif} CACHE PATH "gemmi headers for the cross build" FORCE)
endif()
if(NOT PEGTL_INCLUDE_DIR)
  set(PEGTL_INCLUDE_DIR ${cohencell_cross_cif} CACHE PATH "PEGTL headers for the cross build" FORCE)
endif()
