// The complete library's query allocates nothing it did not before: neither
// a skipped pass nor the fingerprint of a new context (allocation_control.cpp
// replaces this program's allocation functions, which the library uses).
#include <gtest/gtest.h>

#include "allocation_control.h"
#include "context_pass_fixture.h"

namespace {

using ContextPassAllocationTest = ContextPassTest;

TEST_F(ContextPassAllocationTest, SkippedAndRealPassesAllocateNothing) {
    ASSERT_TRUE(Query("GL_ARB_multitexture"));
    ASSERT_FALSE(Query("GL_ARB_imaging"));

    const std::size_t before = allocations::Count();
    for (int i = 0; i < 100; ++i) {
        // Under the same context: skipped passes.
        EXPECT_TRUE(Query("GL_ARB_multitexture"));
        EXPECT_FALSE(Query("GL_ARB_imaging"));
        // Another context, another text: each makes a pass.
        scripted::SetCurrentContext(FakeContext(i % 2 ? 0xc2 : 0xc3));
        EXPECT_FALSE(Query(""));
        scripted::SetString(kRendererToken, i % 2 ? "renderer one" : "renderer two");
        EXPECT_FALSE(Query(""));
        scripted::SetCurrentContext(nullptr);
        EXPECT_TRUE(Query("GL_ARB_multitexture"));
    }
    EXPECT_EQ(allocations::Count(), before);
}

}  // namespace
