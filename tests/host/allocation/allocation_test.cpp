// The pass under allocation failure, and the query's allocations: the
// allocation functions of this program are replaced (allocation_control.cpp),
// and the loaded library uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_control.h"
#include "entry_table.h"
#include "library_test.h"
#include "recording_functions.h"

namespace {

class AllocationTest : public LibraryTest {
protected:
    ~AllocationTest() override { allocations::Disarm(); }

    // Runs one query of `name` with the `n`-th allocation from now failing.
    bool QueryFailingNth(std::size_t n, const char* name) {
        allocations::FailNth(n);
        const bool answer = Query(name);
        allocations::Disarm();
        return answer;
    }
};

TEST_F(AllocationTest, ReplacedAllocatorReachesTheLibrary) {
    scripted::ResolveEverything();
    scripted::SetGlExtensions("GL_ARB_texture_env_combine");
    Query("");
    const std::size_t before = allocations::Count();
    EXPECT_TRUE(Query("GL_ARB_texture_env_combine"));  // a miss: stored in the cache
    EXPECT_GT(allocations::Count(), before);
}

TEST_F(AllocationTest, CacheHitWithFullTableAllocatesNothing) {
    scripted::ResolveEverything();
    scripted::SetGlExtensions("GL_ARB_texture_env_combine GL_ARB_imaging");
    scripted::SetWglExtensions("WGL_ARB_pixel_format_float");
    const auto flag = Get<bool (*)()>("HasWGL_ARB_pixel_format_float");
    EXPECT_TRUE(Query("GL_ARB_texture_env_combine"));
    EXPECT_TRUE(flag());
    EXPECT_FALSE(Query("GL_ARB_texture_env_combine_missing"));

    const std::size_t before = allocations::Count();
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(Query("GL_ARB_texture_env_combine"));
        EXPECT_FALSE(Query("GL_ARB_texture_env_combine_missing"));
        EXPECT_TRUE(flag());
        EXPECT_FALSE(Query(""));  // refused names allocate nothing either
    }
    EXPECT_EQ(allocations::Count(), before);
}

// A core-profile context's names are compared where the driver keeps them:
// a miss there allocates what a miss on a GL list does, the stored answer.
TEST_F(AllocationTest, IndexedNamesAreNotCopied) {
    scripted::ResolveEverything();
    scripted::SetWglExtensions("WGL_ARB_pbuffer");
    scripted::IndexedNames names;
    std::string gl_list;
    for (int i = 0; i < 400; ++i) {
        names.push_back("GL_EXT_indexed_" + std::to_string(i));
        gl_list += "GL_EXT_indexed_" + std::to_string(i) + " ";
    }
    scripted::SetIndexedExtensions(names);
    Query("");

    auto allocations_of_miss = [&](const char* name) {
        const std::size_t before = allocations::Count();
        Query(name);
        return allocations::Count() - before;
    };
    scripted::SetGlExtensions(gl_list);
    const std::size_t with_gl_list = allocations_of_miss("GL_EXT_indexed_399");
    scripted::SetGlExtensions(std::nullopt);
    EXPECT_EQ(allocations_of_miss("GL_EXT_indexed_398"), with_gl_list);
    EXPECT_EQ(allocations_of_miss("GL_EXT_indexed_nowhere"), with_gl_list);
}

// The first context fills every entry before glActiveTextureARB; the second
// offers it (and everything else but glDepthBoundsEXT), and the first
// allocation or the second one of its record fails.
class RecordAllocationFails : public AllocationTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(RecordAllocationFails, PassEndsKeepingTheEntryInHand) {
    const std::size_t in_hand = TableIndex("glActiveTextureARB");
    scripted::SetGlExtensions("GL_ARB_multitexture");
    scripted::ResolveEverything(TableSlice(in_hand, TableNames().size()));
    Query("");
    ASSERT_EQ(ErrorText(), FailureText("glStringMarkerGREMEDY"));

    recording::calls.clear();
    scripted::ResolveEverything({"glDepthBoundsEXT"});
    scripted::Resolve("glActiveTextureARB", recording::AsProc(&recording::ActiveTextureARB));
    scripted::ClearLog();
    EXPECT_TRUE(QueryFailingNth(GetParam(), "GL_ARB_multitexture"));
    ASSERT_TRUE(allocations::Failed());
    // The pass stopped at glActiveTextureARB; the query went on.
    EXPECT_EQ(scripted::LookedUpNames(), (std::vector<std::string>{"glActiveTextureARB", "wglGetExtensionsStringARB"}));
    EXPECT_EQ(ErrorText(), FailureText("glStringMarkerGREMEDY"));

    Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE1);
    EXPECT_EQ(recording::calls, std::vector<std::string>{"glActiveTextureARB(" + std::to_string(GL_TEXTURE1) + ")"});

    bool answer = false;
    EXPECT_EQ(LookupsDuring([&] { answer = Query("GL_ARB_multitexture"); }),
              TableSlice(in_hand + 1, TableNames().size()));
    EXPECT_TRUE(answer);
    EXPECT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
}

INSTANTIATE_TEST_SUITE_P(EitherAllocation, RecordAllocationFails, ::testing::Values(1, 2));

// Every counted allocation of one query made while the driver offers all
// entries but two: for a sample of positions, that allocation fails.
struct SeenLookup {
    std::string name;
    bool after_failure;
};
std::vector<SeenLookup> seen_lookups;

void NoteLookup(const char* name) { seen_lookups.push_back({name, allocations::Failed()}); }

class AnyAllocationFails : public AllocationTest {
protected:
    void SetUpDriver() {
        scripted::SetGlExtensions("GL_ARB_multitexture GL_ARB_imaging");
        Query("");  // no entry resolves yet: every one fails
        scripted::ResolveEverything({"glBlendColorEXT", "glDepthBoundsEXT"});
    }
};

TEST_F(AnyAllocationFails, PassOrCacheGivesUpCleanlyAndTheNextQueryCompletes) {
    // How many allocations the query makes when none fails.
    SetUpDriver();
    const std::size_t before = allocations::Count();
    ASSERT_TRUE(Query("GL_ARB_multitexture"));
    const std::size_t total = allocations::Count() - before;
    ASSERT_GT(total, 20u);
    ASSERT_TRUE(Unload());

    std::vector<std::size_t> positions;
    for (std::size_t n = 1; n <= 20; ++n) positions.push_back(n);
    for (std::size_t n : {total / 4, total / 2, total - 3, total - 2, total - 1, total}) positions.push_back(n);

    const std::vector<std::string>& table = TableNames();
    const std::string gremedy_text = FailureText("glStringMarkerGREMEDY");
    for (const std::size_t n : positions) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
        scripted::Reset();
        Load();
        SetUpDriver();
        ASSERT_EQ(ErrorText(), gremedy_text);

        seen_lookups.clear();
        scripted::ObserveLookups(&NoteLookup);
        EXPECT_TRUE(QueryFailingNth(n, "GL_ARB_multitexture"));
        scripted::ObserveLookups(nullptr);
        ASSERT_TRUE(allocations::Failed());

        // The pass's lookups, then the query's own one of the WGL entry point.
        ASSERT_FALSE(seen_lookups.empty());
        ASSERT_EQ(seen_lookups.back().name, "wglGetExtensionsStringARB");
        const bool failed_in_pass = seen_lookups.back().after_failure;
        seen_lookups.pop_back();
        std::vector<std::string> pass_lookups;
        for (const SeenLookup& lookup : seen_lookups) {
            EXPECT_FALSE(lookup.after_failure) << "the pass went on after the failure, at " << lookup.name;
            pass_lookups.push_back(lookup.name);
        }
        ASSERT_FALSE(pass_lookups.empty());
        ASSERT_LE(pass_lookups.size(), table.size());
        EXPECT_EQ(pass_lookups, TableSlice(0, pass_lookups.size()));

        if (failed_in_pass) {
            // Nothing reported: any report would show, glBlendColorEXT's once
            // the pass was past it, glDepthBoundsEXT's at the end.
            EXPECT_EQ(ErrorText(), gremedy_text);
            // The entry in hand and all before it keep their slots; the next
            // pass takes up every later entry and the two that fail.
            const std::size_t in_hand = pass_lookups.size() - 1;
            std::vector<std::string> expected;
            for (std::size_t i = 0; i < table.size(); ++i) {
                const bool missing = table[i] == "glBlendColorEXT" || table[i] == "glDepthBoundsEXT";
                if (i > in_hand || missing) expected.push_back(table[i]);
            }
            bool answer = false;
            EXPECT_EQ(LookupsDuring([&] { answer = Query("GL_ARB_multitexture"); }), expected);
            EXPECT_TRUE(answer);
            // The query went on after the failed pass and stored its answer.
            EXPECT_EQ(scripted::CountOf("glGetString"), 0u);
        } else {
            // The failure hit the cache: the answer stands but is not stored.
            EXPECT_EQ(pass_lookups.size(), table.size());
            EXPECT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
            bool answer = false;
            EXPECT_EQ(LookupsDuring([&] { answer = Query("GL_ARB_multitexture"); }),
                      (std::vector<std::string>{"glBlendColorEXT", "glDepthBoundsEXT", "wglGetExtensionsStringARB"}));
            EXPECT_TRUE(answer);
            EXPECT_EQ(scripted::CountOf("glGetString"), 1u);
        }
        EXPECT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
        ASSERT_TRUE(Unload());
    }
}

}  // namespace
