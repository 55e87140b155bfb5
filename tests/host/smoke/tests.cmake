brisel_host_test(smoke_test ${CMAKE_CURRENT_LIST_DIR}/smoke_test.cpp)
