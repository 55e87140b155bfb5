find_package(Threads REQUIRED)
brisel_host_test(threads_test ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp ${CMAKE_CURRENT_LIST_DIR}/nested_query_test.cpp)
target_link_libraries(threads_test PRIVATE Threads::Threads)
