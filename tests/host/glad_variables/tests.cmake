brisel_host_test(glad_variables_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/glad_variables_test.cpp)
