brisel_host_test(pass_test ${CMAKE_CURRENT_LIST_DIR}/pass_test.cpp)
brisel_host_test(pass_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/pass_test.cpp)
