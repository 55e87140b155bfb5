brisel_host_test(pass_test ${CMAKE_CURRENT_LIST_DIR}/pass_test.cpp)
