brisel_host_test(lifecycle_test ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp)
