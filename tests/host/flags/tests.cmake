foreach(suffix IN ITEMS "" 46)
    brisel_host_test(flags_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/flags_test.cpp ${CMAKE_CURRENT_LIST_DIR}/driver_strings_test.cpp)
endforeach()
