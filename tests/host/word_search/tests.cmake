brisel_host_test(word_search_test ${CMAKE_CURRENT_LIST_DIR}/word_search_test.cpp)
brisel_host_test(word_search_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/word_search_test.cpp)
