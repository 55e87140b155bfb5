brisel_host_test(error_text_test ${CMAKE_CURRENT_LIST_DIR}/error_text_test.cpp)
brisel_host_test(error_text_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/error_text_test.cpp)

# SetErrorText on its own: its source compiled into the test, since no
# export can hand it a text longer than the buffer.
foreach(suffix IN ITEMS "" 46)
    brisel_host_test(set_error_text_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/set_error_text_test.cpp
        ${PROJECT_SOURCE_DIR}/src/query/error_text.cpp
        ${PROJECT_SOURCE_DIR}/src/platform/memory.cpp
        ${PROJECT_SOURCE_DIR}/src/platform/process_exit.cpp)
endforeach()
