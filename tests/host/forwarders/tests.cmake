brisel_host_test(forwarders_test ${CMAKE_CURRENT_LIST_DIR}/forwarders_test.cpp)
