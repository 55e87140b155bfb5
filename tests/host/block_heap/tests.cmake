# The Windows heap's own logic, on pages of the test's (mmap), which count
# reservations and commits and fail on demand: the host library itself takes
# its blocks from operator new.
brisel_host_test(block_heap_test ${CMAKE_CURRENT_LIST_DIR}/block_heap_test.cpp
                 ${PROJECT_SOURCE_DIR}/src/platform/block_heap.cpp)
