# Builds the JUCE modules once into a static library and hands their include
# paths and configuration macros on to whatever links it. Linking the modules'
# interface targets publicly would compile them again into every consumer.

set(GRIVO_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
  juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats
  juce_audio_processors juce_audio_utils juce_dsp)

# What a VST3 host and its tools use (no devices, no players, no signal
# processing of its own): the framework's second copy, built with hosting.
set(GRIVO_JUCE_HOST_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_formats juce_audio_processors)

# Configuration shared by every binary that contains JUCE.
set(GRIVO_JUCE_CONFIG
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# MODULES names a part of the list, for a build that needs no more (each
# module brings the ones it depends on).
function(grivo_juce_static_library target)
  cmake_parse_arguments(ARG "" "" "DEFINITIONS;MODULES" ${ARGN})
  if(NOT ARG_MODULES)
    set(ARG_MODULES ${GRIVO_JUCE_MODULES})
  endif()
  set(modules)
  set(available)
  foreach(m IN LISTS ARG_MODULES)
    list(APPEND modules juce::${m})
    list(APPEND available JUCE_MODULE_AVAILABLE_${m}=1)
  endforeach()
  target_link_libraries(${target}
    PRIVATE ${modules}
    PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags
           PkgConfig::CODECS PNG::PNG JPEG::JPEG ZLIB::ZLIB)
  if(NOT WIN32) # the web streams' HTTPS client (WinINet on Windows comes with the modules)
    target_link_libraries(${target} PUBLIC CURL::libcurl)
  endif()
  get_target_property(juce_base juce::juce_core INTERFACE_JUCE_MODULE_PATH)
  target_include_directories(${target} PUBLIC ${juce_base}
    ${juce_base}/juce_audio_processors/format_types/VST3_SDK)
  target_compile_definitions(${target} PUBLIC ${GRIVO_JUCE_CONFIG} ${available}
    ${ARG_DEFINITIONS} $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    $<$<PLATFORM_ID:Linux>:LINUX=1>)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endfunction()

# JUCE 7.0.5 writes no moduleinfo.json into the VST3 bundle; hosts that read it
# skip loading the module to learn its classes.
function(grivo_write_moduleinfo vst3_target)
  set(info ${CMAKE_CURRENT_BINARY_DIR}/moduleinfo.json)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/moduleinfo.json.in ${info} @ONLY)
  add_custom_command(TARGET ${vst3_target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory
            "$<TARGET_FILE_DIR:${vst3_target}>/../Resources"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${info}
            "$<TARGET_FILE_DIR:${vst3_target}>/../Resources/moduleinfo.json"
    VERBATIM)
endfunction()

# JUCE 7.0.5's VST3 client wrapper copies each input bus's channel map by
# value in every process call (`const auto mapping = map[busIndex];` in
# juce_VST3Common.h): the map's channel-index vector is allocated and freed on
# the audio thread, block after block. The wrapper target reads a copy of that
# header, made from the installed framework when the project is configured, in
# which the copy is a reference. A framework that no longer copies is used as
# it is.
function(grivo_vst3_wrapper_without_channel_map_copy vst3_target)
  get_target_property(juce_base juce::juce_core INTERFACE_JUCE_MODULE_PATH)
  set(header juce_audio_processors/format_types/juce_VST3Common.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${juce_base}/${header})
  file(READ ${juce_base}/${header} text)
  set(copying "const auto mapping = map[busIndex];")
  string(FIND "${text}" "${copying}" at)
  if(at EQUAL -1)
    return()
  endif()
  string(REPLACE "${copying}" "const auto& mapping = map[busIndex];" text "${text}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/juce-fixes)
  file(WRITE ${dir}/${header}.new "${text}")
  configure_file(${dir}/${header}.new ${dir}/${header} COPYONLY)
  target_include_directories(${vst3_target} BEFORE PRIVATE ${dir})
endfunction()

# Link-time optimisation is for what ships: the plug-in and the standalone
# application. With GCC the library's objects carry both their intermediate
# code and plain machine code (fat objects), so the two shipped binaries are
# optimised across the whole program at their link, in parallel, while the
# tests, tools, benchmarks and the fuzz replay link the same objects' machine
# code at the speed of an ordinary link. Another compiler gets the
# framework's recommended flags on the library, as before.
#   grivo_lto_objects(target): compiles the target's own sources for both;
#   grivo_lto_link(target):    links the target with link-time optimisation.
set(GRIVO_LTO_ACTIVE FALSE)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND GRIVO_LTO)
  set(GRIVO_LTO_ACTIVE TRUE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's linker plug-in optimises fat objects at the link whenever it
    # finds their intermediate code, unless told not to; the shipped
    # binaries' own -flto=auto comes later on their link line and wins.
    foreach(kind EXE SHARED MODULE)
      string(APPEND CMAKE_${kind}_LINKER_FLAGS " -fno-lto")
    endforeach()
  endif()
endif()
function(grivo_lto_objects target)
  if(NOT GRIVO_LTO_ACTIVE)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -flto=auto -ffat-lto-objects)
  else()
    target_link_libraries(${target} PUBLIC juce::juce_recommended_lto_flags)
  endif()
endfunction()
function(grivo_lto_link target)
  if(GRIVO_LTO_ACTIVE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -flto=auto -ffat-lto-objects)
    target_link_options(${target} PRIVATE -flto=auto)
  endif()
endfunction()

# The copies of the framework that only the tools and tests run (the VST3
# hosts that load the plug-in) are built with light optimisation: what they
# run of it costs nothing beside the plug-in they load, and at the full level
# their compile was about a seventh of the build. Source properties hold in
# the folder they are set in: call it where the copy's target is made.
function(grivo_juce_light_optimisation)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  get_target_property(juce_base juce::juce_core INTERFACE_JUCE_MODULE_PATH)
  foreach(m IN LISTS ARGN)
    file(GLOB sources ${juce_base}/${m}/${m}*.cpp)
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -O1)
  endforeach()
endfunction()
