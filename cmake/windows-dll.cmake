# The Windows DLL: exports come from the generated module definition file, the
# C++ runtime is linked in, and opengl32.dll is the only non-core import.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win32.def)
    # The def file names stdcall symbols with their @N; exports drop it.
    target_link_options(Brisel PRIVATE -Wl,--kill-at)
    # The linker's import library would carry the stripped names, but callers
    # compiled against glext.h reference _glCreateProgram@0: rebuild it from
    # the def file, keeping the decorated symbols and importing by plain name.
    add_custom_command(TARGET Brisel POST_BUILD
        COMMAND ${BRISEL_DLLTOOL} --kill-at --input-def ${BRISEL_DEF} --dllname Brisel.dll
                --output-lib $<TARGET_LINKER_FILE:Brisel>
        VERBATIM)
else()
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win64.def)
endif()
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/src/frame/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/brisel_version.rc @ONLY)
target_sources(Brisel PRIVATE ${BRISEL_DEF} ${CMAKE_CURRENT_BINARY_DIR}/brisel_version.rc)
set_target_properties(Brisel PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a"
                                        LINK_DEPENDS ${BRISEL_DEF})
target_link_libraries(Brisel PRIVATE opengl32)
target_link_options(Brisel PRIVATE -static-libgcc -static-libstdc++)

# Installed package: find_package(Brisel CONFIG REQUIRED) gives Brisel::Brisel.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
install(TARGETS Brisel EXPORT BriselTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/brisel.h ${PROJECT_SOURCE_DIR}/include/brisel_presence_flags.inc
              ${PROJECT_SOURCE_DIR}/include/brisel_prototypes.inc
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT BriselTargets NAMESPACE Brisel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BriselConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/BriselConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisel)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/BriselConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/BriselConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/BriselConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisel)
