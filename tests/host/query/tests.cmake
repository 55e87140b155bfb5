foreach(suffix IN ITEMS "" 46)
    brisel_host_test(query_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/query_cases_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/query_calls_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/query_differential_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/core_profile_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/context_kinds_test.cpp)
endforeach()
