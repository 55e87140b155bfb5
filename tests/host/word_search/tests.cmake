brisel_host_test(word_search_test ${CMAKE_CURRENT_LIST_DIR}/word_search_test.cpp)
