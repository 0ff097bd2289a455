# tov_unity_alone(SOURCES...)
# A source that includes a lazy-call redirect header (platform/lazy_glib.hpp,
# platform/lazy_archive.hpp) turns the library's functions into macros for
# the rest of its compile: in a unity batch they would reach the library's
# own headers as read by the next source. Such sources compile alone.
function(tov_unity_alone)
  foreach(_source ${ARGN})
    file(STRINGS ${_source} _redirects REGEX "^#include \"platform/lazy_(glib|archive)\\.hpp\"")
    if(_redirects)
      set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The standard library's headers most sources include, precompiled for every
# library: a source is read in half the time (scripts/check-sources compiles
# each one on its own), and a batch a little faster.
set(TOV_STD_PCH <algorithm> <array> <atomic> <chrono> <cstdint> <expected> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <span> <string> <string_view> <utility> <variant> <vector>)

# tov_component(NAME [FOLDERS folders...] [EXCLUDE files...] [DEPS targets...] [PCH headers...])
# One static library per src/<NAME> folder, built from every .cpp in it
# (sub-folders included) except main.cpp, which belongs to a program; with
# FOLDERS, from those sub-folders of the current folder only (a folder
# whose layers are libraries of their own); the EXCLUDE files (paths in the
# current folder) belong to another library. Its precompiled header holds
# the standard headers above and the PCH ones.
function(tov_component name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;DEPS;PCH" ${ARGN})
  if(ARG_FOLDERS)
    set(_sources "")
    foreach(_folder ${ARG_FOLDERS})
      file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.cpp)
      list(APPEND _sources ${_found})
    endforeach()
  else()
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(_excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
  endforeach()
  if(_sources)
    add_library(tov_${name} STATIC ${_sources})
    target_include_directories(tov_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tov_${name} PUBLIC tov_options ${ARG_DEPS})
    # Libraries with the same headers share one precompiled header, made by
    # the first of them (most libraries have one of two lists).
    set(_pch ${TOV_STD_PCH} ${ARG_PCH})
    list(REMOVE_DUPLICATES _pch)
    string(MD5 _pch_key "${_pch}")
    get_property(_pch_owner GLOBAL PROPERTY TOV_PCH_${_pch_key})
    if(_pch_owner)
      target_precompile_headers(tov_${name} REUSE_FROM ${_pch_owner})
    else()
      target_precompile_headers(tov_${name} PRIVATE ${_pch})
      set_property(GLOBAL PROPERTY TOV_PCH_${_pch_key} tov_${name})
    endif()
    tov_unity_alone(${_sources})
  else()
    add_library(tov_${name} INTERFACE)
    target_include_directories(tov_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tov_${name} INTERFACE tov_options ${ARG_DEPS})
  endif()
endfunction()

# tov_unity_even(TARGET NAME)
# The target's batched sources compile in as few batches of at most its
# batch size as hold them, each of about the same size (NAME_1, NAME_2...),
# instead of full batches and a small last one: on many cores the batches
# of the application's libraries are the longest chain of the build, and
# two half batches finish sooner than a full one and a small one.
function(tov_unity_even target name)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  get_target_property(_size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT _size)
    set(_size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
  endif()
  get_target_property(_all ${target} SOURCES)
  set(_batched "")
  foreach(_source ${_all})
    get_source_file_property(_skip ${_source} SKIP_UNITY_BUILD_INCLUSION)
    if(_source MATCHES "\\.cpp$" AND NOT _skip)
      list(APPEND _batched ${_source})
    endif()
  endforeach()
  list(LENGTH _batched _count)
  if(_count EQUAL 0)
    return()
  endif()
  math(EXPR _batches "(${_count} + ${_size} - 1) / ${_size}")
  set(_index 0)
  foreach(_source ${_batched})
    math(EXPR _batch "${_index} * ${_batches} / ${_count} + 1")
    set_source_files_properties(${_source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${name}_${_batch})
    math(EXPR _index "${_index} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# tov_program(TARGET SOURCES... DEPS ...)
function(tov_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  # All programs side by side: each finds its companions beside itself.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_link_libraries(${target} PRIVATE tov_options ${ARG_DEPS})
  # Release programs carry no debug information; it goes to split debug
  # files by build-id for crash reports (see cmake/SplitDebug.cmake).
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DSYMBOLS=${PROJECT_BINARY_DIR}/symbols
              -P ${PROJECT_SOURCE_DIR}/cmake/SplitDebug.cmake
      VERBATIM)
  endif()
endfunction()
