brisel_host_test(sentinel_test ${CMAKE_CURRENT_LIST_DIR}/sentinel_test.cpp)
