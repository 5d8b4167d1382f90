# The headless VST3 host (tools/host): JUCE built a second time, with VST3
# hosting, kept apart from the plug-in's own copy of the framework; the host
# library the host tests link and the command-line host grivo-host. Used by
# the normal build's tools and by the fuzz build's teardown loop.
if(TARGET grivo_hostlib)
  return()
endif()
add_library(grivo_vst3host_juce STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
grivo_juce_static_library(grivo_vst3host_juce DEFINITIONS JUCE_PLUGINHOST_VST3=1
  MODULES ${GRIVO_JUCE_HOST_MODULES})
grivo_juce_light_optimisation(${GRIVO_JUCE_HOST_MODULES})

file(GLOB HOST_LIB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/host/*.cpp)
# An input file to render is outside audio, read through the system's
# decoder program; the host saves its files through the system's own writer. Both
# are compiled again against this copy of the framework.
add_library(grivo_hostlib STATIC ${HOST_LIB_SOURCES} ${PROJECT_SOURCE_DIR}/processor/AudioFileDecoder.cpp
  ${PROJECT_SOURCE_DIR}/files/FileWriting.cpp
  ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(grivo_hostlib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(grivo_hostlib PUBLIC grivo_vst3host_juce grivo_decoder_client)

if(EXISTS ${PROJECT_SOURCE_DIR}/tools/host/HostMain.cxx)
  add_executable(grivo-host ${PROJECT_SOURCE_DIR}/tools/host/HostMain.cxx)
  target_link_libraries(grivo-host PRIVATE grivo_hostlib)
  grivo_decoder_beside(grivo-host)
endif()
