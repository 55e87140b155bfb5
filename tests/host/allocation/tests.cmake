# Replaces the global allocation functions; the library loaded into the test
# program resolves operator new to them.
brisel_host_test(allocation_test
    ${CMAKE_CURRENT_LIST_DIR}/allocation_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/allocation_control.cpp)
set_target_properties(allocation_test PROPERTIES ENABLE_EXPORTS ON)
