# tov_translations(TARGET target NAME name FUNCTION ns::function INCLUDED_BY source FILES catalogs...)
# Packs the catalogs (one "<code>.tsv" per language) with translations_pack
# into one Brotli stream and its index, and builds both into `target` as
# tov_embed does: the function lists "catalogs.br" and "catalogs.index".
# Only `source` sees the generated header (name.hpp), so that the flags of
# everything else that links the target stay as they were.
include(TovEmbed)

function(tov_translations)
  cmake_parse_arguments(ARG "" "TARGET;NAME;FUNCTION;INCLUDED_BY" "FILES" ${ARGN})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME})
  file(MAKE_DIRECTORY ${_out})
  add_custom_command(OUTPUT ${_out}/catalogs.br ${_out}/catalogs.index
    COMMAND translations_pack ${_out}/catalogs.br ${_out}/catalogs.index ${ARG_FILES}
    DEPENDS translations_pack ${ARG_FILES}
    COMMENT "Packing the translation catalogs (${ARG_NAME})"
    VERBATIM)
  set(_list ${_out}/${ARG_NAME}.list)
  file(CONFIGURE OUTPUT ${_list}
    CONTENT "catalogs.br|${_out}/catalogs.br\ncatalogs.index|${_out}/catalogs.index\n")
  add_custom_command(
    OUTPUT ${_out}/${ARG_NAME}.cpp ${_out}/${ARG_NAME}.hpp
    COMMAND ${CMAKE_COMMAND} -DLIST=${_list} -DOUT=${_out}/${ARG_NAME} -DFUNCTION=${ARG_FUNCTION}
            -P ${_tov_embed_writer}
    DEPENDS ${_out}/catalogs.br ${_out}/catalogs.index ${_list} ${_tov_embed_writer}
    COMMENT "Embedding ${ARG_NAME}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${_out}/${ARG_NAME}.cpp)
  # Byte arrays only, named alike in every such file: each compiles alone.
  set_source_files_properties(${_out}/${ARG_NAME}.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set_property(SOURCE ${ARG_INCLUDED_BY} APPEND PROPERTY INCLUDE_DIRECTORIES ${_out})
  # The header is made before the source that includes it is compiled.
  set_property(SOURCE ${ARG_INCLUDED_BY} APPEND PROPERTY OBJECT_DEPENDS ${_out}/${ARG_NAME}.hpp)
endfunction()
