# What `cmake --install` lays out for a host's developer:
#   include/vexturn.h
#   bin/vexturn.dll (and the demo player, from player/)
#   lib/libvexturn.dll.a, lib/vexturn.lib   the import libraries (MinGW's and MSVC's linker)
#   lib/cmake/vexturn/                      the CMake package: vexturn::vexturn
include(CMakePackageConfigHelpers)

install(FILES include/vexturn.h DESTINATION include)

if(MINGW)
  # Both import libraries are made from the module definition. On x86 it names the
  # decorated symbols (LoadVexturn@20) that a caller's object files reference, and
  # kill-at makes each of them import the DLL's plain name. The linker's own import
  # library would lack that decoration on x86: it is left in a folder of its own and
  # not installed.
  #   libvexturn.dll.a  MinGW's: the tool chain's dlltool.
  #   vexturn.lib       MSVC's: LLVM's dlltool, whose short import members an x86
  #                     link with /SAFESEH accepts; the members of the GNU dlltool
  #                     carry no SafeSEH mark, and such a link refuses them.
  find_program(VEXTURN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "the import libraries need the tool chain's dlltool (CMAKE_DLLTOOL)")
  endif()
  set_target_properties(vexturn PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/linker-import)
  set(definition -d ${VEXTURN_IMPORT_DEF})  # short options: both dlltools read them
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    list(APPEND definition -k)  # kill-at
    set(llvm_machine i386)
  else()
    set(llvm_machine i386:x86-64)
  endif()
  # Made inside their folder: the GNU dlltool names the library's internal symbols
  # after the output path, which then holds no build folder.
  set(import_folder ${CMAKE_CURRENT_BINARY_DIR}/lib)
  set(import_libraries ${import_folder}/libvexturn.dll.a ${import_folder}/vexturn.lib)
  file(MAKE_DIRECTORY ${import_folder})
  add_custom_command(OUTPUT ${import_libraries}
    COMMAND ${CMAKE_DLLTOOL} ${definition} -D vexturn.dll -l libvexturn.dll.a
    COMMAND ${VEXTURN_LLVM_DLLTOOL} -m ${llvm_machine} ${definition} -D vexturn.dll -l vexturn.lib
    WORKING_DIRECTORY ${import_folder}
    DEPENDS ${VEXTURN_IMPORT_DEF} COMMENT "import libraries of vexturn.dll" VERBATIM)
  add_custom_target(vexturn_import_libraries ALL DEPENDS ${import_libraries})
  install(FILES $<TARGET_FILE:vexturn> DESTINATION bin)
  install(FILES ${import_libraries} DESTINATION lib)
else()
  install(TARGETS vexturn RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
endif()

write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vexturnConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES cmake/vexturnConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/vexturnConfigVersion.cmake
  DESTINATION lib/cmake/vexturn)
