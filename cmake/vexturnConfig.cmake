# The CMake package of an installed vexturn: the imported target vexturn::vexturn,
# with the header's folder, vexturn.dll as its location and the import library for
# the consumer's tool chain (vexturn.lib for MSVC's linker, libvexturn.dll.a for
# MinGW's). The version file beside this one accepts 1.x of the same architecture.
#   find_package(vexturn 1.0 CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE vexturn::vexturn)
get_filename_component(_vexturn_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET vexturn::vexturn)
  if(MSVC)
    set(_vexturn_implib vexturn.lib)
  else()
    set(_vexturn_implib libvexturn.dll.a)
  endif()
  add_library(vexturn::vexturn SHARED IMPORTED)
  set_target_properties(vexturn::vexturn PROPERTIES
    IMPORTED_LOCATION "${_vexturn_prefix}/bin/vexturn.dll"
    IMPORTED_IMPLIB "${_vexturn_prefix}/lib/${_vexturn_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_vexturn_prefix}/include")
  unset(_vexturn_implib)
endif()
unset(_vexturn_prefix)
