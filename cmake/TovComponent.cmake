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

# tov_component(NAME [DEPS targets...] [PCH headers...])
# One static library per src/<NAME> folder, built from every .cpp in it
# (sub-folders included) except main.cpp, which belongs to a program. Its
# precompiled header holds the standard headers above and the PCH ones.
function(tov_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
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
