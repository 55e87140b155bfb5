brisel_host_test(sentinel_test ${CMAKE_CURRENT_LIST_DIR}/sentinel_test.cpp)
brisel_host_test(sentinel_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/sentinel_test.cpp)
