#pragma once
// Brisel's state lives as long as the process, so a case that starts from the
// state right after load must be the process's first and only user of the
// library. CTest runs every case in a process of its own; by hand, pick one
// case with --gtest_filter.

#include <gtest/gtest.h>

#include "brisel.h"

// Every query leaves a failure text behind (no driver offers every function of
// the table), so an empty text means no query has run in this process yet.
#define ASSERT_FRESH_LIBRARY()                                                              \
    ASSERT_STREQ(glGetErrorX(), "")                                                        \
        << "this case needs the library as loaded, but an earlier case of this process "   \
           "has already queried it: run it alone with --gtest_filter"
