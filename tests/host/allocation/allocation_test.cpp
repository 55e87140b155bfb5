// What the query and the pass allocate, and a failure to store an answer: the
// allocation functions of this program are replaced (allocation_control.cpp),
// and the loaded library uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_control.h"
#include "entry_table.h"
#include "library_test.h"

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
    scripted::SetGlExtensions(gl_list);
    Query("");
    Query("GL_EXT_indexed_0");  // the cache's first answer sets up its array

    auto allocations_of_miss = [&](const char* name) {
        const std::size_t before = allocations::Count();
        Query(name);
        return allocations::Count() - before;
    };
    const std::size_t with_gl_list = allocations_of_miss("GL_EXT_indexed_399");
    scripted::SetGlExtensions(std::nullopt);
    EXPECT_EQ(allocations_of_miss("GL_EXT_indexed_398"), with_gl_list);
    EXPECT_EQ(allocations_of_miss("GL_EXT_indexed_nowhere"), with_gl_list);
}

// A pass allocates nothing, whatever it finds, but the storage of an error
// text that differs from the current one: every lookup failing, the first
// fill, a later pass over the entries still missing, a full table.
TEST_F(AllocationTest, PassAllocatesNothingButANewErrorText) {
    // Never the table's last entry, so that the first fill's last failure is
    // another text than that of the pass before it.
    std::vector<std::string> every_third;
    for (std::size_t i = 0; i + 1 < TableNames().size(); i += 3) every_third.push_back(TableNames()[i]);
    struct Case {
        const char* what;
        std::vector<std::string> missing;  // nothing resolves when it holds the whole table
        std::size_t lookups;
        bool new_text;
    };
    const Case passes[] = {
        {"no context", TableNames(), TableNames().size(), true},
        {"first fill", every_third, TableNames().size(), true},
        {"entries still missing", every_third, every_third.size(), false},
        {"full table", {}, every_third.size(), false},
        {"nothing left to look up", {}, 0, false},
    };
    for (const Case& pass : passes) {
        SCOPED_TRACE(pass.what);
        // Each pass after the first under a context of its own.
        if (&pass != passes) scripted::MakeAnotherContextCurrent();
        ResolveEveryEntryBut(pass.missing);
        scripted::ClearLog();
        const std::size_t before = allocations::Count();
        const bool answer = Query("");
        EXPECT_EQ(allocations::Count() - before, pass.new_text ? 1u : 0u);
        EXPECT_FALSE(answer);
        EXPECT_EQ(scripted::CountOf("wglGetProcAddress"), pass.lookups);
    }
    EXPECT_EQ(ErrorText(), FailureText(every_third.back()));
}

// Without memory for a new error text the pass keeps the one before, whole.
TEST_F(AllocationTest, NoMemoryForANewErrorTextKeepsTheLastOne) {
    ResolveEveryEntryBut({"glBlendColor", "glDepthBoundsEXT"});
    Query("");
    ASSERT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
    const char* before = ErrorText();

    ResolveEveryEntryBut({"glBlendColor"});
    scripted::MakeAnotherContextCurrent();
    allocations::FailNth(1);
    Query("");
    allocations::Disarm();
    ASSERT_TRUE(allocations::Failed());
    EXPECT_EQ(ErrorText(), before);
    EXPECT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
    // The next pass writes it.
    scripted::MakeAnotherContextCurrent();
    Query("");
    EXPECT_EQ(ErrorText(), FailureText("glBlendColor"));
}

// Every allocation of a query is the cache's. When any of them fails, the
// answer still comes back, right, and is computed again by the next query.
TEST_F(AllocationTest, FailureToStoreAnAnswerStillReturnsIt) {
    const auto set_up_driver = [] {
        scripted::SetGlExtensions("GL_ARB_multitexture GL_ARB_imaging");
        scripted::ResolveEverything({"glBlendColorEXT", "glDepthBoundsEXT"});
    };
    // With no list scripted through them, the complete table's glGetStringi
    // and wglGetExtensionsString* stay empty too.
    const std::vector<std::string> empty = EntriesAmong({"glBlendColorEXT", "glDepthBoundsEXT", "glGetStringi",
                                                         "wglGetExtensionsStringARB", "wglGetExtensionsStringEXT"});
    const char* const name = "GL_ARB_imaging_with_a_name_longer_than_short_strings";
    // The first answers take places of the cache's own; the ninth grows it
    // into an array of the heap's.
    for (const int stored_before : {0, 8}) {
        const auto set_up_library = [&] {
            set_up_driver();
            std::string list = std::string("GL_ARB_multitexture ") + name;
            for (int i = 0; i < stored_before; ++i) list += " GL_before_" + std::to_string(i);
            scripted::SetGlExtensions(list);
            Query("");
            for (int i = 0; i < stored_before; ++i) ASSERT_TRUE(Query("GL_before_" + std::to_string(i)));
        };
        scripted::Reset();
        Load();
        set_up_library();
        const std::size_t before = allocations::Count();
        ASSERT_TRUE(Query(name));
        const std::size_t total = allocations::Count() - before;
        ASSERT_EQ(total, stored_before ? 2u : 1u);  // the entry, and the array it grows into
        ASSERT_TRUE(Unload());

        for (std::size_t n = 1; n <= total; ++n) {
            SCOPED_TRACE(std::to_string(stored_before) + " stored before; allocation " + std::to_string(n) + " of " +
                         std::to_string(total));
            scripted::Reset();
            Load();
            set_up_library();

            EXPECT_TRUE(QueryFailingNth(n, name));
            ASSERT_TRUE(allocations::Failed());
            EXPECT_EQ(ErrorText(), FailureText(empty.back()));
            // Not stored: the next query reads the list again, and stores it.
            bool answer = false;
            EXPECT_EQ(SameContextCalls(QueryCallsDuring([&] { answer = Query(name); })),
                      SameContextExpected(empty, {VersionCall(), GetStringCall("0x1f03"),
                                                  LookupCall("wglGetExtensionsStringARB"),
                                                  LookupCall("wglGetExtensionsStringEXT")}));
            EXPECT_TRUE(answer);
            EXPECT_EQ(SameContextCalls(QueryCallsDuring([&] { answer = Query(name); })),
                      SameContextExpected(empty, {}));
            EXPECT_TRUE(answer);
            // The answers stored before stand.
            for (int i = 0; i < stored_before; ++i) EXPECT_TRUE(Query("GL_before_" + std::to_string(i)));
            ASSERT_TRUE(Unload());
        }
    }
}

}  // namespace
