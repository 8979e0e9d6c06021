# CLI11 for the cross build: Debian's header-only package (libcli11-dev) serves the Windows
# build as it is; as with nlohmann-json, the build takes only the headers' folder, through a
# link in the build tree, so that the Linux C library's headers stay out.
if(NOT TARGET CLI11::CLI11)
  set(velk_cross_headers ${CMAKE_BINARY_DIR}/cross-headers)
  file(MAKE_DIRECTORY ${velk_cross_headers})
  file(CREATE_LINK /usr/include/CLI ${velk_cross_headers}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${velk_cross_headers})
endif()
