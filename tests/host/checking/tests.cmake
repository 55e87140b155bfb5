# The checking mode's number formats, which write its lines without the C
# runtime: its source compiled into the test.
brisel_host_test(report_text_test ${CMAKE_CURRENT_LIST_DIR}/report_text_test.cpp
                 ${PROJECT_SOURCE_DIR}/src/checking/report_text.cpp)
