# The project's own code builds without a warning, and the build keeps it so:
# every source of this tree, and every batch the unity build writes of them,
# treats a warning as an error: the product, the tests, the tools and the
# benchmarks alike. The framework's and the system's code are not held to it:
# their sources keep the flags they were built with (but for clang, below),
# and the framework's headers are read as system headers in the project's
# sources, so that a warning inside them neither shows nor stops a build.
#
#   grivo_own_warnings_as_errors()
#
# Called once, at the end of the top folder, after every target is made: it
# walks the targets of every folder, so a target added later anywhere is
# covered without a line of its own. GRIVO_WERROR=OFF leaves the warnings as
# warnings (a newer compiler's new ones, say, until they are fixed).
#
# Clang (the sanitizers' and the fuzz targets' builds) finds many warnings
# inside the framework's own module sources that no framework header shows
# to the project's sources: there those module sources are compiled with -w,
# so that a build's log holds the project's warnings alone.
option(GRIVO_WERROR "Treat warnings in the project's own code as errors" ON)

function(_grivo_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _grivo_targets_below("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_grivo_own_source path out)
  string(FIND "${path}/" "${PROJECT_BINARY_DIR}/" in_build)
  string(FIND "${path}/" "${PROJECT_SOURCE_DIR}/" in_source)
  if(in_build EQUAL 0)
    if(path MATCHES "/unity/[^/]+/[^/]+\\.cpp$")
      set(${out} TRUE PARENT_SCOPE)
    else()
      set(${out} FALSE PARENT_SCOPE)
    endif()
  elseif(in_source EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(grivo_own_warnings_as_errors)
  get_target_property(juce_base juce::juce_core INTERFACE_JUCE_MODULE_PATH)
  # A folder named with -I and -isystem both is searched as a system folder.
  set(system -isystem "${juce_base}" -isystem "${juce_base}/juce_audio_processors/format_types/VST3_SDK")
  # Under clang, the framework's sources a target compiles get -w: the
  # modules' own translation units (which reach a target through the
  # modules' interface libraries, not its source list) and whatever else a
  # target lists that is not the project's (the embedded resources' code the
  # build generates).
  set(clang FALSE)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(clang TRUE)
    file(GLOB framework "${juce_base}/juce_*/juce_*.cpp")
    # The benchmark library's registration macro numbers its entries with
    # __COUNTER__, which every compiler here has but the standard only names
    # in a later C: clang's pedantic set marks each registration with it.
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-Wno-c2y-extensions GRIVO_HAS_WNO_C2Y_EXTENSIONS)
  endif()
  _grivo_targets_below("${PROJECT_SOURCE_DIR}" targets)
  set(done)
  set(folders)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(base ${target} SOURCE_DIR)
    list(APPEND folders "${base}")
    get_target_property(sources ${target} SOURCES)
    set(target_flags)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(clang AND GRIVO_HAS_WNO_C2Y_EXTENSIONS AND "${libraries}" MATCHES "benchmark::")
      list(APPEND target_flags -Wno-c2y-extensions)
    endif()
    foreach(src IN LISTS sources)
      if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.(c|cpp|cxx)$")
        continue()
      endif()
      get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${base}")
      # A source's properties belong to the folder its target is made in:
      # one entry per folder and source.
      if("${base}|${abs}" IN_LIST done)
        continue()
      endif()
      list(APPEND done "${base}|${abs}")
      _grivo_own_source("${abs}" own)
      if(own)
        set(flags ${system} ${target_flags})
        if(GRIVO_WERROR)
          list(APPEND flags -Werror)
        endif()
      elseif(clang)
        set(flags -w)
      else()
        continue()
      endif()
      set_property(SOURCE "${abs}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${flags})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  if(clang AND folders)
    set_property(SOURCE ${framework} DIRECTORY ${folders} APPEND PROPERTY COMPILE_OPTIONS -w)
  endif()
endfunction()
