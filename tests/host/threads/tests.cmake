find_package(Threads REQUIRED)
foreach(suffix IN ITEMS "" 46)
    brisel_host_test(threads_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp ${CMAKE_CURRENT_LIST_DIR}/nested_query_test.cpp)
    target_link_libraries(threads_test${suffix} PRIVATE Threads::Threads)
endforeach()

# The query lock alone, over the scripted thread layer: its source compiled in.
brisel_host_test(query_lock_test ${CMAKE_CURRENT_LIST_DIR}/query_lock_test.cpp ${PROJECT_SOURCE_DIR}/src/query/query_lock.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/process_exit.cpp)
target_link_libraries(query_lock_test PRIVATE Threads::Threads)

# A thread that ends inside a lookup of its pass, for each library.
foreach(suffix IN ITEMS "" 46)
    brisel_host_test(ended_thread_query_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/ended_thread_query_test.cpp)
    target_link_libraries(ended_thread_query_test${suffix} PRIVATE Threads::Threads)
endforeach()

# Stored answers read with no lock, racing stores, passes and contexts that
# give way, for each library.
foreach(suffix IN ITEMS "" 46)
    brisel_host_test(lock_free_read_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/lock_free_read_test.cpp)
    target_link_libraries(lock_free_read_test${suffix} PRIVATE Threads::Threads)
endforeach()
