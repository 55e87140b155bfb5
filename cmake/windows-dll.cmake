# The Windows DLLs: exports come from each table's generated module definition
# file; no C or C++ runtime is linked in, and besides kernel32.dll and ntdll's
# RtlDllShutdownInProgress, opengl32.dll is the only import.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(BRISEL_ARCH x86)
    set(brisel_def_suffix win32)
    # The same for the Visual Studio linker: -k keeps __imp__glCreateProgram@0
    # as the symbol and imports glCreateProgram, which is what the DLL exports.
    set(brisel_msvc_import_options -m i386 -k)
else()
    set(BRISEL_ARCH x64)
    set(brisel_def_suffix win64)
    set(brisel_msvc_import_options -m i386:x86-64)
endif()
enable_language(RC)

# Resources read-only, after every rewrite of an image: the link and the
# stripping install (GNU ld and strip mark .rsrc writable).
set(BRISEL_READ_ONLY_RESOURCES ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/read_only_resources.py)

# The MSVC import libraries: GNU dlltool's objects lack the @feat.00 symbol
# that lld-link's default /safeseh asks for on x86; llvm-dlltool's have it.
# The machine is always given: without -m llvm-dlltool writes an x86-64
# library, whatever the def.
find_program(BRISEL_LLVM_DLLTOOL NAMES llvm-dlltool-15 llvm-dlltool
             DOC "llvm-dlltool, which writes the .lib files (Debian: llvm-15)" REQUIRED)

# Installed layout, as Windows SDKs lay out one architecture beside the other:
#   include/                     brisel.h, brisel46.h and their generated parts
#   include/khronos/             glext.h, wglext.h and khrplatform.h, which Visual Studio lacks
#   bin/<x86|x64>/               Brisel.dll, Brisel46.dll, brisel-info.exe
#   lib/<x86|x64>/               <name>.lib, lib<name>.dll.a, pkgconfig/<name>.pc
#   lib/cmake/Brisel-<x86|x64>/  the CMake package of both libraries; its version
#                                file turns the other architecture away, so
#                                find_package with the prefix in CMAKE_PREFIX_PATH
#                                finds the right one
set(BRISEL_INSTALL_BINDIR bin/${BRISEL_ARCH})
set(BRISEL_INSTALL_LIBDIR lib/${BRISEL_ARCH})
set(BRISEL_INSTALL_CMAKEDIR lib/cmake/Brisel-${BRISEL_ARCH})
set(BRISEL_INSTALL_KHRONOSDIR include/khronos)

# Version information shown in each DLL's file properties.
set(BRISEL_DESCRIPTION_Brisel "Brisel: OpenGL 1.2-2.0 and extension entry points")
set(BRISEL_DESCRIPTION_Brisel46 "Brisel46: OpenGL 1.2-4.6, extension and WGL extension entry points")
set(BRISEL_PC_DESCRIPTION_Brisel "${PROJECT_DESCRIPTION}")
set(BRISEL_PC_DESCRIPTION_Brisel46 "OpenGL 1.2 to 4.6, every extension and WGL extension entry point for Windows")

# brisel_windows_dll(<target> <table>): the DLL of one table, its import
# libraries for MinGW (lib<target>.dll.a) and Visual Studio (<target>.lib),
# and their install rules. Sets <target>_DEF and <target>_MSVC_IMPORT_LIBRARY.
function(brisel_windows_dll target table)
    string(TOLOWER ${target} lower)
    set(def ${PROJECT_SOURCE_DIR}/src/generated/${table}/${lower}_${brisel_def_suffix}.def)
    if(BRISEL_ARCH STREQUAL x86)
        # The def file names stdcall symbols with their @N; exports drop it.
        target_link_options(${target} PRIVATE -Wl,--kill-at)
        # The linker's import library would carry the stripped names, but
        # callers compiled against the header reference _glCreateProgram@0:
        # rebuild it from the def file, keeping the decorated symbols and
        # importing by plain name. dlltool names the library's members after
        # the output path: a bare file name keeps the build folder out of them.
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${BRISEL_DLLTOOL} --kill-at --input-def ${def} --dllname ${target}.dll
                    --output-lib $<TARGET_LINKER_FILE_NAME:${target}>
            WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
            VERBATIM)
    endif()
    set(BRISEL_DLL_NAME ${target})
    set(BRISEL_DLL_DESCRIPTION ${BRISEL_DESCRIPTION_${target}})
    configure_file(${PROJECT_SOURCE_DIR}/src/platform/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${lower}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${def} ${CMAKE_CURRENT_BINARY_DIR}/${lower}_version.rc)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a"
                                               LINK_DEPENDS ${def})
    # ntdll: RtlDllShutdownInProgress, which tells a query that the process exits.
    target_link_libraries(${target} PRIVATE opengl32 ntdll kernel32)
    # No C runtime, no libgcc, no C++ runtime: what the compilers call by name
    # is the library's own (runtime.cpp), and so is its heap (memory.cpp on
    # block_heap.cpp). DllMain is the entry point itself, with no start-up
    # code before it (dll_main.cpp says why none is needed); on 32-bit its
    # symbol carries the stdcall decoration. No auto-import: the library
    # imports no data, which only a runtime's start-up code would fix up.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/runtime.cpp
                                     ${PROJECT_SOURCE_DIR}/src/platform/block_heap.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/runtime.cpp TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "-ffreestanding;$<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>")
    if(BRISEL_ARCH STREQUAL x86)
        set(entry _DllMain@12)
    else()
        set(entry DllMain)
    endif()
    target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=${entry} -Wl,--disable-auto-import)
    # No link time in the PE headers: the same sources give the same DLL.
    target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)

    # Hardening. The stack protector checks every function with arrays or
    # addresses of locals; its guard and failure handler are the library's own
    # (stack_guard.cpp), so it adds no DLL. No exceptions and no RTTI: nothing
    # the library does may throw (see AllocateBlock), and no runtime is there
    # to unwind or to describe types.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/stack_guard.cpp)
    target_compile_options(${target} PRIVATE -fstack-protector-strong -fno-exceptions -fno-rtti)
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${BRISEL_READ_ONLY_RESOURCES} $<TARGET_FILE:${target}> VERBATIM)

    set(msvc_import_library ${CMAKE_BINARY_DIR}/${target}.lib)
    add_custom_command(OUTPUT ${msvc_import_library}
        COMMAND ${BRISEL_LLVM_DLLTOOL} ${brisel_msvc_import_options} -d ${def} -l ${msvc_import_library}
        DEPENDS ${def}
        COMMENT "Writing the MSVC import library ${target}.lib"
        VERBATIM)
    add_custom_target(${lower}_msvc_import_library ALL DEPENDS ${msvc_import_library})
    set(${target}_DEF ${def} PARENT_SCOPE)
    set(${target}_MSVC_IMPORT_LIBRARY ${msvc_import_library} PARENT_SCOPE)

    install(TARGETS ${target} EXPORT BriselTargets
            RUNTIME DESTINATION ${BRISEL_INSTALL_BINDIR}
            ARCHIVE DESTINATION ${BRISEL_INSTALL_LIBDIR})
    install(CODE "execute_process(COMMAND ${BRISEL_READ_ONLY_RESOURCES}
                                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BRISEL_INSTALL_BINDIR}/${target}.dll\"
                                  COMMAND_ERROR_IS_FATAL ANY)")
    install(FILES ${msvc_import_library} DESTINATION ${BRISEL_INSTALL_LIBDIR})

    # pkg-config, relocatable: the prefix is found from the file's own place.
    file(RELATIVE_PATH BRISEL_PC_PREFIX /prefix/${BRISEL_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" BRISEL_PC_PREFIX ${BRISEL_PC_PREFIX})
    set(BRISEL_PC_LIBRARY ${target})
    set(BRISEL_PC_DESCRIPTION ${BRISEL_PC_DESCRIPTION_${target}})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/brisel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${lower}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${lower}.pc DESTINATION ${BRISEL_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# The Khronos headers the headers were written against, the registry's own:
# apart from include/, so that they never hide a toolchain's own copies.
find_file(BRISEL_GLEXT_H GL/glext.h REQUIRED)
find_file(BRISEL_KHRPLATFORM_H KHR/khrplatform.h REQUIRED)
find_file(BRISEL_REGISTRY_GLEXT_H glext.h PATHS /usr/include/khronos-api/GL
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "the Khronos registry's glext.h (Debian: khronos-api)" REQUIRED)
find_file(BRISEL_REGISTRY_WGLEXT_H wglext.h PATHS /usr/include/khronos-api/GL
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "the Khronos registry's wglext.h (Debian: khronos-api)" REQUIRED)
# The platform's gl.h, for the tests that compile as a Visual Studio project would.
find_file(BRISEL_GL_H GL/gl.h REQUIRED)
# The examples write their pictures with stb_image_write.h, which the installed
# examples carry beside them.
find_file(BRISEL_STB_IMAGE_WRITE_H stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          DOC "stb_image_write.h (Debian: libstb-dev)" REQUIRED)

# brisel_windows_install(): what both DLLs share in the installed layout and
# the CMake package of both.
function(brisel_windows_install)
    # Whatever lies under include/ ships, folders of headers beside the two
    # libraries' own included.
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION include)
    # The toolchain's include folder links them: install the files themselves.
    file(REAL_PATH ${BRISEL_KHRPLATFORM_H} khrplatform_file)
    install(FILES ${BRISEL_REGISTRY_GLEXT_H} ${BRISEL_REGISTRY_WGLEXT_H} DESTINATION ${BRISEL_INSTALL_KHRONOSDIR}/GL)
    install(FILES ${khrplatform_file} DESTINATION ${BRISEL_INSTALL_KHRONOSDIR}/KHR)
    # The same, in the build tree, for the tests that compile as a Visual Studio project would.
    set(khronos_build_dir ${CMAKE_BINARY_DIR}/khronos)
    configure_file(${BRISEL_REGISTRY_GLEXT_H} ${khronos_build_dir}/GL/glext.h COPYONLY)
    configure_file(${BRISEL_REGISTRY_WGLEXT_H} ${khronos_build_dir}/GL/wglext.h COPYONLY)
    configure_file(${BRISEL_KHRPLATFORM_H} ${khronos_build_dir}/KHR/khrplatform.h COPYONLY)

    install(EXPORT BriselTargets NAMESPACE Brisel:: DESTINATION ${BRISEL_INSTALL_CMAKEDIR})
    include(CMakePackageConfigHelpers)
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BriselConfig.cmake.in
        ${CMAKE_CURRENT_BINARY_DIR}/BriselConfig.cmake INSTALL_DESTINATION ${BRISEL_INSTALL_CMAKEDIR}
        PATH_VARS BRISEL_INSTALL_LIBDIR BRISEL_INSTALL_KHRONOSDIR)
    write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/BriselConfigVersion.cmake COMPATIBILITY SameMajorVersion)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/BriselConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/BriselConfigVersion.cmake
            DESTINATION ${BRISEL_INSTALL_CMAKEDIR})

    # The bundle's own README, for someone who unpacked it: the source tree's
    # README is about building.
    install(FILES ${PROJECT_SOURCE_DIR}/docs/bundle-readme.md DESTINATION . RENAME README.md)
    install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/functions.md ${PROJECT_SOURCE_DIR}/docs/functions46.md DESTINATION docs)

    # The examples, with a project that builds them against the installed
    # package and the header that writes their pictures.
    configure_file(${PROJECT_SOURCE_DIR}/cmake/examples-CMakeLists.txt.in
                   ${CMAKE_CURRENT_BINARY_DIR}/examples-package/CMakeLists.txt @ONLY)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/triangle.c ${PROJECT_SOURCE_DIR}/examples/core_triangle.c
                  ${CMAKE_CURRENT_BINARY_DIR}/examples-package/CMakeLists.txt ${BRISEL_STB_IMAGE_WRITE_H}
            DESTINATION examples)

    # Each third-party file shipped, with the licence its text states.
    set(notices ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
    set(notice_sources ${BRISEL_REGISTRY_GLEXT_H} ${BRISEL_REGISTRY_WGLEXT_H} ${khrplatform_file}
                       ${BRISEL_STB_IMAGE_WRITE_H})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.py
                            --template ${PROJECT_SOURCE_DIR}/cmake/THIRD-PARTY-NOTICES.txt.in --out ${notices}
                            ${BRISEL_INSTALL_KHRONOSDIR}/GL/glext.h=${BRISEL_REGISTRY_GLEXT_H}
                            ${BRISEL_INSTALL_KHRONOSDIR}/GL/wglext.h=${BRISEL_REGISTRY_WGLEXT_H}
                            ${BRISEL_INSTALL_KHRONOSDIR}/KHR/khrplatform.h=${khrplatform_file}
                            examples/stb_image_write.h=${BRISEL_STB_IMAGE_WRITE_H}
                    COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notice_sources}
                 ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.py ${PROJECT_SOURCE_DIR}/cmake/THIRD-PARTY-NOTICES.txt.in)
    install(FILES ${notices} DESTINATION .)
endfunction()
set(BRISEL_KHRONOS_BUILD_DIR ${CMAKE_BINARY_DIR}/khronos)
