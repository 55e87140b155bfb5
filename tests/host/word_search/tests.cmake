brisel_host_test(word_search_test ${CMAKE_CURRENT_LIST_DIR}/word_search_test.cpp)
brisel_host_test(word_search_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/word_search_test.cpp)
brisel_host_test(list_words_test ${CMAKE_CURRENT_LIST_DIR}/list_words_test.cpp)
# The same over the word-at-a-time scan that builds without SSE2 (32-bit
# Windows) use.
brisel_host_test(list_words_portable_test ${CMAKE_CURRENT_LIST_DIR}/list_words_test.cpp)
target_compile_definitions(list_words_portable_test PRIVATE BRISEL_PORTABLE_WORD_SCAN)
