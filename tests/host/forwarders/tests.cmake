brisel_host_test(forwarders_test ${CMAKE_CURRENT_LIST_DIR}/forwarders_test.cpp)
brisel_host_test(forwarders_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/forwarders_test.cpp)
