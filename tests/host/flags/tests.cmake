brisel_host_test(flags_test ${CMAKE_CURRENT_LIST_DIR}/flags_test.cpp ${CMAKE_CURRENT_LIST_DIR}/driver_strings_test.cpp)
