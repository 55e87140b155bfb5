brisel_host_test(smoke_test ${CMAKE_CURRENT_LIST_DIR}/smoke_test.cpp)
brisel_host_test(smoke_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/smoke_test.cpp)
