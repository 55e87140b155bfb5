# The Windows DLL: exports come from the generated module definition file, the
# C++ runtime is linked in, and opengl32.dll is the only non-core import.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win32.def)
    # The def file names stdcall symbols with their @N; exports drop it.
    target_link_options(Brisel PRIVATE -Wl,--kill-at)
    # SSE moves keep float and double arguments bit for bit; x87 loads would
    # quieten signalling NaNs.
    target_compile_options(Brisel PRIVATE -msse2 -mfpmath=sse)
    # The linker's import library drops @N from its symbols too, so callers
    # compiled against glext.h (which ask for glBlendColor@16) could not link.
    # dlltool keeps @N on the symbols and drops it from the imported names only.
    add_custom_command(TARGET Brisel POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} --input-def ${BRISEL_DEF} --dllname Brisel.dll --kill-at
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
