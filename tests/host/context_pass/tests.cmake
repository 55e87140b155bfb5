# The complete library's pass, which asks the driver again only under a
# context other than the one the last pass ran under.
brisel_host_test(context_pass_test LIBRARY Brisel46 ${CMAKE_CURRENT_LIST_DIR}/context_pass_test.cpp)

# Replaces the global allocation functions; the library loaded into the test
# program resolves operator new to them.
brisel_host_test(context_pass_allocation_test LIBRARY Brisel46
    ${CMAKE_CURRENT_LIST_DIR}/context_pass_allocation_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/allocation_control.cpp)
set_target_properties(context_pass_allocation_test PROPERTIES ENABLE_EXPORTS ON)
