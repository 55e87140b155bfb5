find_package(Threads REQUIRED)
foreach(suffix IN ITEMS "" 46)
    brisel_host_test(threads_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp ${CMAKE_CURRENT_LIST_DIR}/nested_query_test.cpp)
    target_link_libraries(threads_test${suffix} PRIVATE Threads::Threads)
endforeach()
