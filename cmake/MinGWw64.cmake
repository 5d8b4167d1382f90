# Cross-compiles for x86_64 Windows with Debian's MinGW-w64 (POSIX threads,
# so that std::thread and std::mutex are there).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the MinGW sysroot and from the prefix the
# cross-built dependencies were installed into (CMAKE_PREFIX_PATH); build
# tools run from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests built for Windows run under Wine.
find_program(GRIVO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(GRIVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRIVO_WINE})
endif()

# The build machine's JUCE CMake support (its juceaide runs here) and Eigen's
# headers serve the cross build unchanged.
file(GLOB GRIVO_HOST_JUCE_DIR /usr/lib/*/cmake/JUCE-*)
set(JUCE_DIR ${GRIVO_HOST_JUCE_DIR} CACHE PATH "")
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "")
