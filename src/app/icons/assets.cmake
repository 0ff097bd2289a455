# The icon artwork of assets/icons, built into the program:
# SVG files as they are, and PNG files rendered from their artwork at build
# time by icon_bake.
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
include(TovEmbed)

# Without the sanitizers: it only runs during the build.
add_executable(icon_bake ${CMAKE_CURRENT_LIST_DIR}/bake/main.cpp)
target_link_libraries(icon_bake PRIVATE PkgConfig::RSVG PkgConfig::CAIRO)

set(_art ${PROJECT_SOURCE_DIR}/assets/icons)
set(_baked ${CMAKE_CURRENT_BINARY_DIR}/icons)
file(GLOB_RECURSE _svgs CONFIGURE_DEPENDS ${_art}/*.svg)
set(_plain "")
set(_pngs "")
set(_bake_lines "")
foreach(_svg ${_svgs})
  file(RELATIVE_PATH _rel ${_art} ${_svg})
  if(_rel MATCHES "^([^/]+)/raster/(.+)\\.svg$")
    set(_png ${_baked}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.png)
    list(APPEND _pngs ${_png})
    string(APPEND _bake_lines "${_svg} ${_png}\n")
    get_filename_component(_png_dir ${_png} DIRECTORY)
    file(MAKE_DIRECTORY ${_png_dir})
  else()
    list(APPEND _plain ${_svg})
  endif()
endforeach()
file(CONFIGURE OUTPUT ${_baked}/bake.list CONTENT "${_bake_lines}")
add_custom_command(OUTPUT ${_pngs}
  COMMAND icon_bake ${_baked}/bake.list
  DEPENDS icon_bake ${_baked}/bake.list ${_svgs}
  COMMENT "Rendering the PNG icons"
  VERBATIM)

# The artwork is data alone, in a library of its own beneath core: the
# icons layer draws it, and core's desktop entries install the program's
# icon from it.
add_library(tov_app_artwork STATIC)
target_link_libraries(tov_app_artwork PUBLIC tov_options)
tov_embed(TARGET tov_app_artwork NAME icon_assets FUNCTION tov::icons::assets
  ROOTS ${_art} ${_baked} FILES ${_plain} ${_pngs})
