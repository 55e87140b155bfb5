brisel_host_test(lifecycle_test ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp)
brisel_host_test(lifecycle_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp)
