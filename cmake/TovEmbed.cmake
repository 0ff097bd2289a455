# tov_embed(TARGET target NAME name FUNCTION ns::function ROOTS dirs... FILES files...)
# Builds the given files into `target` as byte arrays. Generates name.hpp and
# name.cpp in the build tree; the header declares
#   std::span<const tov::embed::File> ns::function();
# listing each file by its path relative to the first root that holds it, in
# byte order of those paths. Files may be made by the build itself (their
# custom command is then a dependency).
set(_tov_embed_writer ${CMAKE_CURRENT_LIST_DIR}/TovEmbedWrite.cmake)

function(tov_embed)
  cmake_parse_arguments(ARG "" "TARGET;NAME;FUNCTION" "ROOTS;FILES" ${ARGN})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/embed)
  set(_entries "")
  foreach(_file ${ARG_FILES})
    set(_rel "")
    foreach(_root ${ARG_ROOTS})
      cmake_path(IS_PREFIX _root "${_file}" NORMALIZE _inside)
      if(_inside)
        file(RELATIVE_PATH _rel ${_root} ${_file})
        break()
      endif()
    endforeach()
    if(_rel STREQUAL "")
      message(FATAL_ERROR "tov_embed: ${_file} is in none of the roots")
    endif()
    list(APPEND _entries "${_rel}|${_file}")
  endforeach()
  list(SORT _entries COMPARE STRING)
  list(JOIN _entries "\n" _manifest)
  set(_list ${_dir}/${ARG_NAME}.list)
  file(CONFIGURE OUTPUT ${_list} CONTENT "${_manifest}\n")
  add_custom_command(
    OUTPUT ${_dir}/${ARG_NAME}.cpp ${_dir}/${ARG_NAME}.hpp
    COMMAND ${CMAKE_COMMAND} -DLIST=${_list} -DOUT=${_dir}/${ARG_NAME} -DFUNCTION=${ARG_FUNCTION}
            -P ${_tov_embed_writer}
    DEPENDS ${ARG_FILES} ${_list} ${_tov_embed_writer}
    COMMENT "Embedding ${ARG_NAME}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${_dir}/${ARG_NAME}.cpp)
  # Byte arrays only, named alike in every such file: each compiles alone.
  set_source_files_properties(${_dir}/${ARG_NAME}.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${ARG_TARGET} PUBLIC ${_dir})
endfunction()
