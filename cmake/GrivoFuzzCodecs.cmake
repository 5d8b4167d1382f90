# The fuzz build's audio-file library and codecs: the static archives that
# tools/fuzz/build-sanitized-codecs.sh built with the sanitizers and the
# fuzzer's coverage hooks (GRIVO_FUZZ_CODECS names its prefix), under the
# target names the machine's own libraries have in the other builds, so that
# every fuzz target, the seed maker and the sanitized plug-in decode through
# them.
set(GRIVO_FUZZ_CODECS "" CACHE PATH "Prefix of the sanitized audio-file library and codecs")
if(NOT EXISTS "${GRIVO_FUZZ_CODECS}/lib/libsndfile.a")
  message(FATAL_ERROR "GRIVO_FUZZ_CODECS (${GRIVO_FUZZ_CODECS}) holds no sanitized libraries: run tools/fuzz/build-sanitized-codecs.sh")
endif()

function(grivo_fuzz_codec_import name)
  set(files)
  foreach(lib IN LISTS ARGN)
    list(APPEND files ${GRIVO_FUZZ_CODECS}/lib/lib${lib}.a)
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${GRIVO_FUZZ_CODECS}/include;${GRIVO_FUZZ_CODECS}/include/opus"
    INTERFACE_LINK_LIBRARIES "${files};m")
endfunction()

# In link order: users before what they use (lame is the library's MPEG
# encoder, mpg123 its decoder). The framework's own readers and writers take
# the Xiph codecs alone.
grivo_fuzz_codec_import(PkgConfig::SNDFILE sndfile mp3lame mpg123 opus vorbisenc vorbisfile vorbis FLAC ogg)
grivo_fuzz_codec_import(PkgConfig::CODECS vorbisenc vorbisfile vorbis FLAC ogg)
grivo_fuzz_codec_import(PkgConfig::OPUS opus)
grivo_fuzz_codec_import(PkgConfig::LAME mp3lame)
