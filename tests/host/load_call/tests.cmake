brisel_host_test(load_call_test ${CMAKE_CURRENT_LIST_DIR}/load_call_test.cpp)
brisel_host_test(load_call_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/load_call_test.cpp)
