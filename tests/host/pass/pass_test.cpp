// The resolution pass as the library's exports show it: which names reach the
// driver and in what order, which slots fill, and what text it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "entry_table.h"
#include "library_test.h"
#include "recording_functions.h"

namespace {

using PassTest = LibraryTest;

// No function is scripted here, so every lookup fails. Each failure overwrites the one before it,
// which leaves the table's last name in the error text.
TEST_F(PassTest, WithoutContextEveryEntryIsLookedUpInTableOrder) {
    const std::string last_entry = TableNames().back();
    EXPECT_EQ(PassLookupsDuring([&] { Query("GL_ARB_multitexture"); }), TableNames());
    EXPECT_EQ(ErrorText(), FailureText(last_entry));
    // Only a build that retries empty entries on every query repeats the whole table under an
    // unchanged context, so the second round is conditional.
    if (kEveryQueryRetriesEmptyEntries) {
        EXPECT_EQ(PassLookupsDuring([&] { Query("GL_ARB_multitexture"); }), TableNames());
        EXPECT_EQ(ErrorText(), FailureText(last_entry));
    }
}

TEST_F(PassTest, LooksUpOnlyEmptySlotsOncePerPass) {
    // Every third entry is missing from the first context.
    std::vector<std::string> missing;
    // Takes indices 0, 3, 6 and so on, which keeps the names in table order. The list can then be
    // compared directly with the lookups, and its back() is the last failure to be reported.
    for (std::size_t i = 0; i < TableNames().size(); i += 3) missing.push_back(TableNames()[i]);
    ResolveEveryEntryBut(missing);

    EXPECT_EQ(PassLookupsDuring([&] { Query("GL_A"); }), TableNames());
    if (kEveryQueryRetriesEmptyEntries) EXPECT_EQ(PassLookupsDuring([&] { Query("GL_A"); }), missing);
    const std::string after_failures = FailureText(missing.back());
    EXPECT_EQ(ErrorText(), after_failures);

    // A richer context fills the rest; from then on the driver is not asked.
    scripted::MakeAnotherContextCurrent();
    // The context has to change first: a build that does not retry on every query would not look
    // up the missing entries again under the old one.
    ResolveEveryEntryBut();
    EXPECT_EQ(PassLookupsDuring([&] { Query("GL_A"); }), missing);
    EXPECT_TRUE(PassLookupsDuring([&] { Query("GL_A"); }).empty());
    // Neither the pass without failures nor the one without lookups touched the text.
    EXPECT_EQ(ErrorText(), after_failures);
}

// The lookup observer is a plain function and cannot capture, so it reaches the exported error
// getter through this pointer. It points at a local of the test below and must be set before a
// lookup is observed.
const TextFn* observed_error_text = nullptr;
std::vector<std::pair<std::string, std::string>> text_at_lookup;

// Reads the error text in the middle of a pass, while the lookup is under way, so a report made
// between two lookups becomes visible.
void NoteTextAtLookup(const char* name) { text_at_lookup.emplace_back(name, (*observed_error_text)()); }

TEST_F(PassTest, ReportsFollowAllLookupsAndTheLastFailureInTableOrderStays) {
    const TextFn error_text = Get<TextFn>("glGetErrorX");
    observed_error_text = &error_text;
    Query("GL_A");  // a driver that gives nothing
    // The names are given in the reverse of table order, so a final text naming glDepthBoundsEXT
    // shows that the table decides which failure comes last, not this list.
    ResolveEveryEntryBut({"glDepthBoundsEXT", "glBlendColorEXT"});
    scripted::MakeAnotherContextCurrent();
    Query("GL_A");
    // The loop relies on this text being in place already: it is what the first observed lookup
    // should still see.
    ASSERT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));

    scripted::ObserveLookups(&NoteTextAtLookup);
    // Repeated, empty, malformed and null names all have to run the pass, whatever the query
    // answers for them. The cast gives the null the same type as the literals, without which the
    // list's type could not be deduced.
    for (const char* name : {"GL_A", "GL_A", "", "GL_A GL_B", static_cast<const char*>(nullptr), "GL_B"}) {
        // Each pass under a context of its own looks the two up again.
        scripted::MakeAnotherContextCurrent();
        text_at_lookup.clear();
        EXPECT_EQ(PassLookupsDuring([&] { Query(name); }),
                  (std::vector<std::string>{"glBlendColorEXT", "glDepthBoundsEXT"}));
        // Had glBlendColorEXT been reported at once, its text would show at
        // the lookup of glDepthBoundsEXT.
        for (const auto& [name_looked_up, text] : text_at_lookup) {
            EXPECT_EQ(text, FailureText("glDepthBoundsEXT")) << "at the lookup of " << name_looked_up;
        }
        EXPECT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
    }
}

// Each round offers one function of the pair and calls both exports. In the first round only
// glActiveTextureARB is offered, so the call with GL_TEXTURE2 is recorded and the one with
// GL_TEXTURE1 must vanish.
TEST_F(PassTest, NeverFillsOneEntryFromAnother) {
    struct Offered {
        const char* name;
        DriverProc function;
        const char* other;
    };
    for (const Offered offered : {Offered{"glActiveTextureARB", recording::AsProc(&recording::ActiveTextureARB),
                                          "glActiveTexture"},
                                  Offered{"glActiveTexture", recording::AsProc(&recording::ActiveTexture),
                                          "glActiveTextureARB"}}) {
        SCOPED_TRACE(offered.name);
        scripted::Reset();
        Load();
        recording::calls.clear();
        scripted::Resolve(offered.name, offered.function);
        Query("GL_A");

        Get<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE1);
        Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE2);
        // The std::string operand makes this a comparison of text; two const char* operands would
        // compare addresses.
        const GLenum unit = offered.name == std::string("glActiveTexture") ? GL_TEXTURE1 : GL_TEXTURE2;
        const std::string forwarded = std::string(offered.name) + "(" + std::to_string(unit) + ")";
        EXPECT_EQ(recording::calls, std::vector<std::string>{forwarded});

        // Under a new context the slot left empty is asked for again and the filled one is not, so
        // the lookups number one less than the table.
        scripted::MakeAnotherContextCurrent();
        const std::vector<std::string> next = PassLookupsDuring([&] { Query("GL_A"); });
        EXPECT_EQ(std::count(next.begin(), next.end(), offered.other), 1);
        EXPECT_EQ(std::count(next.begin(), next.end(), offered.name), 0);
        EXPECT_EQ(next.size(), TableNames().size() - 1);
        // Unloading empties the slots, so the function found in this round cannot answer in the
        // next.
        ASSERT_TRUE(Unload());
    }
}

TEST_F(PassTest, FilledSlotKeepsItsFirstAddressWhateverTheDriverSaysLater) {
    recording::calls.clear();
    scripted::Resolve("glActiveTextureARB", recording::AsProc(&recording::ActiveTextureARB));
    Query("GL_A");

    // Another context: a different function of that name, then none at all.
    scripted::MakeAnotherContextCurrent();
    scripted::Resolve("glActiveTextureARB", recording::AsProc(&recording::OtherActiveTextureARB));
    std::vector<std::string> lookups = PassLookupsDuring([&] { Query("GL_A"); });
    // Without this check the zero count below would also hold if no pass had run at all.
    EXPECT_FALSE(lookups.empty()) << "the other context was not looked up under";
    EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glActiveTextureARB"), 0);
    scripted::MakeAnotherContextCurrent();
    scripted::ResolveNothing();
    lookups = PassLookupsDuring([&] { Query("GL_B"); });
    EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glActiveTextureARB"), 0);

    // One recorded call under the plain name shows that the slot still leads to the first
    // function, after one context offered a replacement and another offered nothing.
    Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE3);
    EXPECT_EQ(recording::calls, std::vector<std::string>{"glActiveTextureARB(" + std::to_string(GL_TEXTURE3) + ")"});
}

TEST_F(PassTest, FilledSlotsForwardAndEmptyOnesStayInert) {
    recording::calls.clear();
    scripted::Resolve("glBlendColor", recording::AsProc(&recording::BlendColor));
    scripted::Resolve("glCreateProgram", recording::AsProc(&recording::CreateProgram));
    // Both exports are fetched before any query and called again after it, so the same pointers
    // must go from inert to forwarding once the slots fill.
    const auto blend_color = Get<PFNGLBLENDCOLORPROC>("glBlendColor");
    const auto create_program = Get<PFNGLCREATEPROGRAMPROC>("glCreateProgram");

    // Before the first query nothing is looked up.
    blend_color(1, 2, 3, 4);
    // An empty slot's export returns zero, which differs from the 77 that the recording function
    // gives below.
    EXPECT_EQ(create_program(), 0u);
    EXPECT_TRUE(recording::calls.empty());
    EXPECT_TRUE(scripted::Log().empty());

    Query("GL_A");
    blend_color(0.5f, 0.25f, 1, 0);
    EXPECT_EQ(create_program(), 77u);
    // This call must leave no record, so the list below holds only the two forwarded calls.
    Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE0);  // never offered
    EXPECT_EQ(recording::calls, (std::vector<std::string>{"glBlendColor(0.500000,0.250000,1.000000,0.000000)",
                                                          "glCreateProgram()"}));
}

}  // namespace
