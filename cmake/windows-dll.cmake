# The Windows DLL: exports come from the generated module definition file, the
# C++ runtime is linked in, and opengl32.dll is the only non-core import.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win32.def)
    # The def file names stdcall symbols with their @N; exports drop it.
    target_link_options(Brisel PRIVATE -Wl,--kill-at)
    # SSE moves keep float and double arguments bit for bit; x87 loads would
    # quieten signalling NaNs.
    target_compile_options(Brisel PRIVATE -msse2 -mfpmath=sse)
    # --kill-at strips the @N from the import library's symbols too, but a
    # stdcall caller references _glCreateProgram@0. dlltool -k writes an
    # import library that keeps the decorated symbols and imports them by the
    # undecorated names; it replaces the one the linker wrote.
    if(NOT CMAKE_DLLTOOL)
        message(FATAL_ERROR "no dlltool found for the 32-bit import library")
    endif()
    add_custom_command(TARGET Brisel POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} --kill-at --def ${BRISEL_DEF} --dllname $<TARGET_FILE_NAME:Brisel>
                --output-lib $<TARGET_LINKER_FILE:Brisel>
        VERBATIM)
else()
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win64.def)
    # The slots are the DLL's own data: address them directly instead of
    # through the auto-import pointer that costs every forwarder a second load.
    target_compile_options(Brisel PRIVATE -mcmodel=small)
endif()
target_sources(Brisel PRIVATE ${BRISEL_DEF})
set_target_properties(Brisel PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a"
                                        LINK_DEPENDS ${BRISEL_DEF})
target_link_libraries(Brisel PRIVATE opengl32)
target_link_options(Brisel PRIVATE -static-libgcc -static-libstdc++)
# Under strict aliasing GCC 12 keeps the forwarders' stack arguments in
# registers across the slot load and spills them, up to a frame of its own,
# even when they end up where the caller put them; without it each forwarder
# is a bare load, test and jump. tests/dll checks the machine code.
set_source_files_properties(src/forwarders/forwarders.cpp PROPERTIES COMPILE_OPTIONS -fno-strict-aliasing)
