# Third-party libraries of the Windows cross build: static archives in the
# prefix that tools/windows/build-deps.sh fills (GRIVO_WIN_DEPS), zlib from
# Debian's MinGW package, header-only libraries from the build machine. They
# get the target names the Linux build's find modules give them, so the rest
# of the build does not care which platform it builds for.
set(GRIVO_WIN_DEPS "" CACHE PATH "Prefix of the cross-built static libraries")
if(NOT EXISTS "${GRIVO_WIN_DEPS}/lib/libFLAC.a")
  message(FATAL_ERROR "GRIVO_WIN_DEPS (${GRIVO_WIN_DEPS}) holds no cross-built libraries: run tools/windows/build-deps.sh")
endif()
set(sysroot /usr/${MINGW_TRIPLE})

function(grivo_static_import name)
  cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES;DEFINES;DEPENDS" ${ARGN})
  set(files)
  foreach(lib IN LISTS ARG_LIBS)
    list(APPEND files ${GRIVO_WIN_DEPS}/lib/lib${lib}.a)
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDES}"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${files};${ARG_DEPENDS}")
endfunction()

add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${sysroot}/lib/libz.a
  INTERFACE_INCLUDE_DIRECTORIES ${sysroot}/include)
grivo_static_import(PNG::PNG LIBS png16 INCLUDES ${GRIVO_WIN_DEPS}/include DEPENDS ZLIB::ZLIB)
grivo_static_import(JPEG::JPEG LIBS jpeg INCLUDES ${GRIVO_WIN_DEPS}/include)
# In link order: users before what they use. libsndfile decodes every audio
# file from outside, in the decoder program alone, with the codecs after it
# (lame is its MPEG encoder, mpg123 its MPEG decoder, which the decoding
# also reads directly); the framework's own readers and writers use
# Vorbis, FLAC and Ogg.
# opus's configure builds with _FORTIFY_SOURCE, whose checked memcpy lives in
# the compiler's static libssp under MinGW; mpg123 uses the shell's path
# functions (shlwapi).
grivo_static_import(PkgConfig::SNDFILE
  LIBS sndfile mp3lame mpg123 opus vorbisenc vorbisfile vorbis FLAC ogg
  INCLUDES ${GRIVO_WIN_DEPS}/include ${GRIVO_WIN_DEPS}/include/opus
  DEFINES FLAC__NO_DLL
  DEPENDS ssp shlwapi)
grivo_static_import(PkgConfig::CODECS
  LIBS vorbisenc vorbisfile vorbis FLAC ogg
  INCLUDES ${GRIVO_WIN_DEPS}/include
  DEFINES FLAC__NO_DLL
  DEPENDS ssp)

if(GRIVO_FFTW) # single precision; its planner's lock comes from nam/RealFft, as on Linux
  grivo_static_import(FFTW::fftw3f LIBS fftw3f INCLUDES ${GRIVO_WIN_DEPS}/include)
endif()

# nlohmann-json's own target adds the build machine's /usr/include, whose C
# headers would then shadow MinGW's: point at a folder holding only its
# headers instead.
set(json_dir ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${json_dir})
file(CREATE_LINK /usr/include/nlohmann ${json_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${json_dir})

# The plug-in and the application carry their C and C++ run-times inside, so
# that they import only the system's own DLLs.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -static")
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
