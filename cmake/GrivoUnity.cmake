# Unity builds: a target's sources compiled a few at a time, each batch one
# translation unit, so that the framework, GoogleTest and the standard
# library headers are parsed once per batch rather than once per source
# (in a test source they take most of the compile).
#
# CMake's own UNITY_BUILD is not used: it includes each source by its
# absolute path, which reaches the compiler cache in the preprocessed text,
# so a clone in another folder would compile every batch afresh. Here each
# batch includes its sources relative to the batch file, and a batch file is
# written only when its text changes, so that configuring again compiles
# nothing.
#
#   grivo_unity_sources(target [BATCH n] [EXCLUDE source...])
#
# Sources are batched per folder (the first folder under the target's source
# folder), at most n to a batch, the batches of a folder as even as they can
# be, so that adding a source moves only its own folder's batches; folders of
# fewer than n/2 sources are batched together. Sources with compile options
# of their own are batched only with sources of the same options, and their
# batches take them. What is left alone: files other than .cpp (the program
# mains are .cxx), the sources named in EXCLUDE, and every source with
# compile definitions of its own, which a batch would either lose or give to
# its neighbours. GRIVO_UNITY=OFF builds every source on its own, which also
# shows a source that leans on an include of a neighbour.
option(GRIVO_UNITY "Compile the library's and the test programs' sources in batches" ON)
set(GRIVO_UNITY_BATCH 8 CACHE STRING "Most sources in one batch, where a target names no size")

function(grivo_unity_sources target)
  cmake_parse_arguments(ARG "" "BATCH" "EXCLUDE" ${ARGN})
  if(NOT GRIVO_UNITY)
    return()
  endif()
  if(NOT ARG_BATCH)
    set(ARG_BATCH ${GRIVO_UNITY_BATCH})
  endif()
  get_target_property(base ${target} SOURCE_DIR)
  set(excluded)
  foreach(src IN LISTS ARG_EXCLUDE)
    get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${base}")
    list(APPEND excluded "${src}")
  endforeach()

  get_target_property(sources ${target} SOURCES)
  set(kept)
  set(groups)
  foreach(src IN LISTS sources)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${base}")
    get_source_file_property(defs "${abs}" COMPILE_DEFINITIONS)
    get_source_file_property(opts "${abs}" COMPILE_OPTIONS)
    if(NOT abs MATCHES "\\.cpp$" OR abs IN_LIST excluded OR defs)
      list(APPEND kept "${src}")
      continue()
    endif()
    file(RELATIVE_PATH rel "${base}" "${abs}")
    string(REGEX REPLACE "/.*" "" group "${rel}")
    if(group STREQUAL rel OR group STREQUAL "..")
      set(group top)
    endif()
    # Sources with options of their own are batched only with sources of
    # the same options, which their batch then takes.
    if(opts)
      string(SHA1 tag "${opts}")
      string(SUBSTRING "${tag}" 0 8 tag)
      set(group "${group}_opts_${tag}")
    endif()
    string(MAKE_C_IDENTIFIER "${group}" group)
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(members_${group})
      set(options_${group} "${opts}")
    endif()
    list(APPEND members_${group} "${abs}")
  endforeach()

  # Folders of a few sources share batches: each batch parses the headers
  # once, however few sources it holds.
  math(EXPR few "${ARG_BATCH} / 2")
  set(pooled)
  set(members__pooled)
  foreach(group IN LISTS groups)
    list(LENGTH members_${group} count)
    if(count LESS few AND NOT options_${group})
      list(APPEND members__pooled ${members_${group}})
      list(APPEND pooled ${group})
    endif()
  endforeach()
  if(pooled)
    list(REMOVE_ITEM groups ${pooled})
    list(APPEND groups _pooled)
  endif()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(group IN LISTS groups)
    list(SORT members_${group})
    list(LENGTH members_${group} count)
    # Batches of a folder differ in size by one at most.
    math(EXPR batches "(${count} + ${ARG_BATCH} - 1) / ${ARG_BATCH}")
    math(EXPR last "${batches} - 1")
    foreach(b RANGE ${last})
      math(EXPR begin "${b} * ${count} / ${batches}")
      math(EXPR end "(${b} + 1) * ${count} / ${batches}")
      set(text "// Written by the build (cmake/GrivoUnity.cmake): one compile for these sources.\n")
      while(begin LESS end)
        list(GET members_${group} ${begin} abs)
        file(RELATIVE_PATH rel "${dir}" "${abs}")
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR begin "${begin} + 1")
      endwhile()
      set(file "${dir}/${group}-${b}.cpp")
      set(old "")
      if(EXISTS "${file}")
        file(READ "${file}" old)
      endif()
      if(NOT old STREQUAL text)
        file(WRITE "${file}" "${text}")
      endif()
      if(options_${group})
        set_source_files_properties("${file}" PROPERTIES COMPILE_OPTIONS "${options_${group}}")
      endif()
      list(APPEND kept "${file}")
    endforeach()
  endforeach()
  # Batches of an earlier configuration that no longer exist.
  file(GLOB written "${dir}/*.cpp")
  foreach(file IN LISTS written)
    if(NOT file IN_LIST kept)
      file(REMOVE "${file}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()
