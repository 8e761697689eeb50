# The module definitions made from host/vexturn.def, the one list of the exports
# (there with their 32-bit x86 __stdcall decoration).
#
# vexturn_export_definitions(LINK_DEF IMPORT_DEF) sets:
#   LINK_DEF   the definition the DLL is linked with: the list as it is for MinGW on
#              x86 (linked with kill-at, so the exported names are plain), otherwise
#              the names without decoration (x64 has none; MSVC's linker matches plain
#              names to decorated symbols itself);
#   IMPORT_DEF the definition the import libraries are made from: the same names
#              without DllMain, which no caller imports.
function(vexturn_export_definitions link_def import_def)
  set(source ${PROJECT_SOURCE_DIR}/host/vexturn.def)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  if(NOT (MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4))
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" text "${text}")
  endif()
  set(link ${PROJECT_BINARY_DIR}/vexturn-link.def)
  set(import ${PROJECT_BINARY_DIR}/vexturn-import.def)
  string(REGEX REPLACE "\n[ \t]*DllMain[^\n]*" "" import_text "${text}")
  # Written through a copy that changes the file only when its text changes, so
  # that a reconfigure does not relink.
  file(WRITE ${link}.new "${text}")
  file(WRITE ${import}.new "${import_text}")
  configure_file(${link}.new ${link} COPYONLY)
  configure_file(${import}.new ${import} COPYONLY)
  set(${link_def} ${link} PARENT_SCOPE)
  set(${import_def} ${import} PARENT_SCOPE)
endfunction()
