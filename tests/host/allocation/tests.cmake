# Replaces the global allocation functions; the library loaded into the test
# program resolves operator new to them.
foreach(suffix IN ITEMS "" 46)
    brisel_host_test(allocation_test${suffix} LIBRARY Brisel${suffix}
        ${CMAKE_CURRENT_LIST_DIR}/allocation_test.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/support/allocation_control.cpp)
    set_target_properties(allocation_test${suffix} PROPERTIES ENABLE_EXPORTS ON)
endforeach()
