# The Windows DLL: exports come from the generated module definition file, the
# C++ runtime is linked in, and opengl32.dll is the only non-core import.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(BRISEL_DEF ${PROJECT_SOURCE_DIR}/src/generated/brisel_win32.def)
    # The def file names stdcall symbols with their @N; exports drop it.
    target_link_options(Brisel PRIVATE -Wl,--kill-at)
    # SSE moves keep float and double arguments bit for bit; x87 loads would
    # quieten signalling NaNs.
    target_compile_options(Brisel PRIVATE -msse2 -mfpmath=sse)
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

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # ld's import library would name the stdcall exports as --kill-at left
    # them (_glUseProgram), but callers compiled against glext.h refer to
    # _glUseProgram@4. dlltool keeps the decoration on the symbols and drops
    # it only from the names looked up in the DLL.
    add_custom_command(TARGET Brisel POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} --def ${BRISEL_DEF} --dllname Brisel.dll --kill-at
                --output-lib $<TARGET_LINKER_FILE:Brisel>
        VERBATIM)
    set(BRISEL_SYMBOL_PREFIX "_")
else()
    set(BRISEL_SYMBOL_PREFIX "")
endif()
add_test(NAME import_library_names
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/dll/check_import_library.py
                 ${CMAKE_NM} ${BRISEL_DEF} $<TARGET_LINKER_FILE:Brisel> "${BRISEL_SYMBOL_PREFIX}")
