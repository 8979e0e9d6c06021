# nlohmann-json for the cross build: Debian's header-only package (nlohmann-json3-dev) serves the
# Windows build as it is, but its own configuration would put all of /usr/include, the Linux C
# library's headers included, before mingw's. The build takes only the headers' folder instead,
# through a link in the build tree.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(velk_cross_headers ${CMAKE_BINARY_DIR}/cross-headers)
  file(MAKE_DIRECTORY ${velk_cross_headers})
  file(CREATE_LINK /usr/include/nlohmann ${velk_cross_headers}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${velk_cross_headers})
endif()
