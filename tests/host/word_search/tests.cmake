brisel_host_test(word_search_test ${CMAKE_CURRENT_LIST_DIR}/word_search_test.cpp)
brisel_host_test(word_search_test46 LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/word_search_test.cpp)
brisel_host_test(list_words_test ${CMAKE_CURRENT_LIST_DIR}/list_words_test.cpp)
# The same over the word-at-a-time scans of processors without SSE2, four
# bytes (32-bit Windows) and eight at a time.
foreach(word IN ITEMS uint32_t uint64_t)
    brisel_host_test(list_words_${word}_test ${CMAKE_CURRENT_LIST_DIR}/list_words_test.cpp)
    target_compile_definitions(list_words_${word}_test PRIVATE BRISEL_PORTABLE_WORD_SCAN=std::${word})
endforeach()
brisel_host_test(text_test ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp)
