brisel_host_test(pass_test ${CMAKE_CURRENT_LIST_DIR}/pass_test.cpp ${CMAKE_CURRENT_LIST_DIR}/error_text_test.cpp)
