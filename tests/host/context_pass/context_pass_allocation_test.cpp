// What the complete library's remembered contexts cost in memory: a pass,
// the fingerprint of a new context and a query under a remembered one
// allocate nothing, and contexts that come and go keep no more answers than
// the set holds (allocation_control.cpp replaces this program's allocation
// functions, which the library uses).
#include <gtest/gtest.h>

#include <string>

#include "allocation_control.h"
#include "context_pass_fixture.h"
#include "query/remembered_contexts.h"

namespace {

using ContextPassAllocationTest = ContextPassTest;

TEST_F(ContextPassAllocationTest, PassesAndQueriesUnderRememberedContextsAllocateNothing) {
    ASSERT_TRUE(Query("GL_ARB_multitexture"));
    ASSERT_FALSE(Query("GL_ARB_imaging"));
    ScriptedContext other;
    other.handle = 0xc2;
    other.MakeCurrent();
    ASSERT_TRUE(Query("GL_ARB_multitexture"));
    ASSERT_FALSE(Query("GL_ARB_imaging"));

    const std::size_t before = allocations::Count();
    for (int i = 0; i < 100; ++i) {
        for (const std::uintptr_t handle : {0xc0, 0xc2}) {
            scripted::SetCurrentContext(FakeContext(handle));
            EXPECT_TRUE(Query("GL_ARB_multitexture"));
            EXPECT_FALSE(Query("GL_ARB_imaging"));
            EXPECT_FALSE(Query(""));
        }
        // Passes under new contexts, answering nothing new.
        scripted::SetCurrentContext(FakeContext(0x1000 + i));
        EXPECT_FALSE(Query(""));
        scripted::SetCurrentContext(nullptr);
        EXPECT_FALSE(Query("GL_ARB_multitexture"));
    }
    EXPECT_EQ(allocations::Count(), before);
}

TEST_F(ContextPassAllocationTest, ContextsThatComeAndGoKeepTheAnswersBounded) {
    auto live_after_contexts = [&](unsigned first, unsigned count) {
        for (unsigned i = first; i < first + count; ++i) {
            ScriptedContext context;
            context.handle = 0x1000 + i;
            context.MakeCurrent();
            for (int name = 0; name < 20; ++name) Query("GL_name_" + std::to_string(name));
        }
        return allocations::Live();
    };
    // Fill the set, then go on: the live blocks stay where a full set left them.
    const std::size_t full = live_after_contexts(0, RememberedContexts::Capacity);
    EXPECT_EQ(live_after_contexts(RememberedContexts::Capacity, 10 * RememberedContexts::Capacity), full);
}

}  // namespace
