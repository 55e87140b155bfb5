# A thread stopped after each step of a store, then the answers freed: for
# each library, with the allocation functions replaced to count live blocks.
find_package(Threads REQUIRED)
foreach(suffix IN ITEMS "" 46)
    brisel_host_test(store_stop_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/store_stop_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/support/allocation_control.cpp)
    set_target_properties(store_stop_test${suffix} PROPERTIES ENABLE_EXPORTS ON)
    target_link_libraries(store_stop_test${suffix} PRIVATE Threads::Threads)
endforeach()
