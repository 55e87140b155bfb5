# The Windows DLL: exports come from the generated module definition file, the
# C++ runtime is linked in, and opengl32.dll is the only non-core import.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(BRISEL_ARCH x86)
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win32.def)
    # The def file names stdcall symbols with their @N; exports drop it.
    target_link_options(Brisel PRIVATE -Wl,--kill-at)
    # The linker's import library would carry the stripped names, but callers
    # compiled against brisel.h reference _glCreateProgram@0: rebuild it from
    # the def file, keeping the decorated symbols and importing by plain name.
    # dlltool names the library's members after the output path: a bare file
    # name keeps the build folder out of them.
    add_custom_command(TARGET Brisel POST_BUILD
        COMMAND ${BRISEL_DLLTOOL} --kill-at --input-def ${BRISEL_DEF} --dllname Brisel.dll
                --output-lib $<TARGET_LINKER_FILE_NAME:Brisel>
        WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:Brisel>
        VERBATIM)
    # The same for the Visual Studio linker: -k keeps __imp__glCreateProgram@0
    # as the symbol and imports glCreateProgram, which is what the DLL exports.
    set(msvc_import_options -m i386 -k)
else()
    set(BRISEL_ARCH x64)
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win64.def)
    set(msvc_import_options -m i386:x86-64)
endif()
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/src/frame/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/brisel_version.rc @ONLY)
target_sources(Brisel PRIVATE ${BRISEL_DEF} ${CMAKE_CURRENT_BINARY_DIR}/brisel_version.rc)
set_target_properties(Brisel PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a"
                                        LINK_DEPENDS ${BRISEL_DEF})
# ntdll: RtlDllShutdownInProgress, which tells a query that the process exits.
target_link_libraries(Brisel PRIVATE opengl32 ntdll)
target_link_options(Brisel PRIVATE -static-libgcc -static-libstdc++)
# No link time in the PE headers: the same sources give the same DLL.
target_link_options(Brisel PRIVATE -Wl,--no-insert-timestamp)

# Hardening. The stack protector checks every function with arrays or
# addresses of locals; its guard and failure handler are the library's own
# (stack_guard.cpp), so it adds no DLL. No exceptions: nothing the library
# does may throw (see AllocateBlock). Resources read-only, after every
# rewrite of the image: the link and the stripping install.
target_sources(Brisel PRIVATE ${PROJECT_SOURCE_DIR}/src/frame/stack_guard.cpp)
target_compile_options(Brisel PRIVATE -fstack-protector-strong -fno-exceptions)
set(BRISEL_READ_ONLY_RESOURCES ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/read_only_resources.py)
add_custom_command(TARGET Brisel POST_BUILD COMMAND ${BRISEL_READ_ONLY_RESOURCES} $<TARGET_FILE:Brisel> VERBATIM)

# Brisel.lib, the import library for the Visual Studio linker and lld-link.
# GNU dlltool's objects lack the @feat.00 symbol that lld-link's default
# /safeseh asks for on x86; llvm-dlltool's have it. The machine is always
# given: without -m llvm-dlltool writes an x86-64 library, whatever the def.
find_program(BRISEL_LLVM_DLLTOOL NAMES llvm-dlltool-15 llvm-dlltool
             DOC "llvm-dlltool, which writes Brisel.lib (Debian: llvm-15)" REQUIRED)
set(BRISEL_MSVC_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/Brisel.lib)
add_custom_command(OUTPUT ${BRISEL_MSVC_IMPORT_LIBRARY}
    COMMAND ${BRISEL_LLVM_DLLTOOL} ${msvc_import_options} -d ${BRISEL_DEF} -l ${BRISEL_MSVC_IMPORT_LIBRARY}
    DEPENDS ${BRISEL_DEF}
    COMMENT "Writing the MSVC import library Brisel.lib"
    VERBATIM)
add_custom_target(brisel_msvc_import_library ALL DEPENDS ${BRISEL_MSVC_IMPORT_LIBRARY})

# Installed layout, as Windows SDKs lay out one architecture beside the other:
#   include/                     brisel.h and its two generated parts
#   include/khronos/             glext.h and khrplatform.h, which Visual Studio lacks
#   bin/<x86|x64>/               Brisel.dll, brisel-info.exe
#   lib/<x86|x64>/               Brisel.lib, libBrisel.dll.a, pkgconfig/brisel.pc
#   lib/cmake/Brisel-<x86|x64>/  the CMake package; its version file turns the
#                                other architecture away, so find_package with
#                                the prefix in CMAKE_PREFIX_PATH finds the right one
set(BRISEL_INSTALL_BINDIR bin/${BRISEL_ARCH})
set(BRISEL_INSTALL_LIBDIR lib/${BRISEL_ARCH})
set(BRISEL_INSTALL_CMAKEDIR lib/cmake/Brisel-${BRISEL_ARCH})
set(BRISEL_INSTALL_KHRONOSDIR include/khronos)
include(CMakePackageConfigHelpers)
install(TARGETS Brisel EXPORT BriselTargets
        RUNTIME DESTINATION ${BRISEL_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${BRISEL_INSTALL_LIBDIR})
install(CODE "execute_process(COMMAND ${BRISEL_READ_ONLY_RESOURCES}
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BRISEL_INSTALL_BINDIR}/Brisel.dll\"
                              COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${BRISEL_MSVC_IMPORT_LIBRARY} DESTINATION ${BRISEL_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/brisel.h ${PROJECT_SOURCE_DIR}/include/brisel_presence_flags.inc
              ${PROJECT_SOURCE_DIR}/include/brisel_prototypes.inc
        DESTINATION include)
# The Khronos headers brisel.h was compiled against. Apart from include/, so
# that they never hide a toolchain's own, possibly newer, copies.
find_file(BRISEL_GLEXT_H GL/glext.h REQUIRED)
find_file(BRISEL_KHRPLATFORM_H KHR/khrplatform.h REQUIRED)
# The toolchain's include folder links them: install the files themselves.
file(REAL_PATH ${BRISEL_GLEXT_H} glext_file)
file(REAL_PATH ${BRISEL_KHRPLATFORM_H} khrplatform_file)
install(FILES ${glext_file} DESTINATION ${BRISEL_INSTALL_KHRONOSDIR}/GL)
install(FILES ${khrplatform_file} DESTINATION ${BRISEL_INSTALL_KHRONOSDIR}/KHR)
# The same, and the platform's gl.h, for the tests that compile as a Visual
# Studio project would.
find_file(BRISEL_GL_H GL/gl.h REQUIRED)
set(BRISEL_KHRONOS_BUILD_DIR ${CMAKE_BINARY_DIR}/khronos)
configure_file(${BRISEL_GLEXT_H} ${BRISEL_KHRONOS_BUILD_DIR}/GL/glext.h COPYONLY)
configure_file(${BRISEL_KHRPLATFORM_H} ${BRISEL_KHRONOS_BUILD_DIR}/KHR/khrplatform.h COPYONLY)

install(EXPORT BriselTargets NAMESPACE Brisel:: DESTINATION ${BRISEL_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BriselConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/BriselConfig.cmake INSTALL_DESTINATION ${BRISEL_INSTALL_CMAKEDIR}
    PATH_VARS BRISEL_INSTALL_LIBDIR BRISEL_INSTALL_KHRONOSDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/BriselConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/BriselConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/BriselConfigVersion.cmake
        DESTINATION ${BRISEL_INSTALL_CMAKEDIR})

# pkg-config, relocatable: the prefix is found from the file's own place.
file(RELATIVE_PATH BRISEL_PC_PREFIX /prefix/${BRISEL_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" BRISEL_PC_PREFIX ${BRISEL_PC_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/brisel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/brisel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brisel.pc DESTINATION ${BRISEL_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${PROJECT_SOURCE_DIR}/docs/functions.md DESTINATION docs)
