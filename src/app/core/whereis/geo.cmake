# The address-to-country tables and the flag sheet, made at build time by
# geo_bake from Debian's geoip-database (MaxMind's GeoLite country data) and
# famfamfam-flag-png, and built into core (tov_app_core).
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(GEOIP REQUIRED IMPORTED_TARGET geoip)
pkg_check_modules(BAKE_PNG REQUIRED IMPORTED_TARGET libpng)
include(TovEmbed)

set(TOV_GEOIP_V4 /usr/share/GeoIP/GeoIP.dat CACHE FILEPATH "The legacy GeoIP country database (IPv4)")
set(TOV_GEOIP_V6 /usr/share/GeoIP/GeoIPv6.dat CACHE FILEPATH "The legacy GeoIP country database (IPv6)")
set(TOV_FLAGS_DIR /usr/share/flags/countries/16x11 CACHE PATH "The 16 x 11 country flag pictures")

# Without the sanitizers: it only runs during the build.
add_executable(geo_bake ${CMAKE_CURRENT_LIST_DIR}/bake/main.cpp)
target_include_directories(geo_bake PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_features(geo_bake PRIVATE cxx_std_23)
target_link_libraries(geo_bake PRIVATE PkgConfig::GEOIP PkgConfig::LZMA PkgConfig::BAKE_PNG)

set(_geo ${CMAKE_CURRENT_BINARY_DIR}/geo)
file(MAKE_DIRECTORY ${_geo})
file(GLOB _flags CONFIGURE_DEPENDS ${TOV_FLAGS_DIR}/*.png)
add_custom_command(OUTPUT ${_geo}/countries.xz ${_geo}/flags.png
  COMMAND geo_bake ${TOV_GEOIP_V4} ${TOV_GEOIP_V6} ${TOV_FLAGS_DIR} ${_geo}/countries.xz ${_geo}/flags.png
  DEPENDS geo_bake ${TOV_GEOIP_V4} ${TOV_GEOIP_V6} ${_flags} ${CMAKE_CURRENT_LIST_DIR}/countries.hpp
  COMMENT "Packing the address-to-country tables and the flag sheet"
  VERBATIM)
tov_embed(TARGET tov_app_core NAME geo_assets FUNCTION tov::whereis::assets
  ROOTS ${_geo} FILES ${_geo}/countries.xz ${_geo}/flags.png)
target_link_libraries(tov_app_core PUBLIC PkgConfig::LZMA)
