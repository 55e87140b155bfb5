// glVersion, glVendor, glRenderer: the driver's pointer, untouched, and
// nothing else done.
#include <gtest/gtest.h>

#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "library_test.h"

namespace {

struct DriverStringExport {
    const char* name;
    GLenum token;
    // The token as the driver's call log spells it, for comparison with the recorded call.
    const char* token_hex;
};

// GoogleTest finds this by argument lookup and prints the export's name for a failed case instead
// of the struct's raw bytes.
void PrintTo(const DriverStringExport& e, std::ostream* out) { *out << e.name; }

class DriverStringTest : public LibraryTest, public ::testing::WithParamInterface<DriverStringExport> {};

TEST_P(DriverStringTest, ReturnsTheDriversPointerFromOneCallAndRunsNoPass) {
    const auto driver_string = Get<TextFn>(GetParam().name);
    // An ordinary text, an empty one and none at all: an empty string must come back as the
    // driver's pointer, not be confused with null.
    for (const std::optional<std::string> text : {std::optional<std::string>("4.5 (Compatibility Profile) Mesa"),
                                                  std::optional<std::string>(""), std::optional<std::string>()}) {
        SCOPED_TRACE(text ? "\"" + *text + "\"" : "null");
        // All three strings get different texts first, and the one under test is overwritten last.
        // An export that asked for the wrong token would return another string.
        scripted::SetString(GL_VERSION, "version");
        scripted::SetString(GL_VENDOR, "vendor");
        scripted::SetString(GL_RENDERER, "renderer");
        scripted::SetString(GetParam().token, text);
        // The driver's own pointer, as the scripted driver hands it out.
        const char* expected = reinterpret_cast<const char*>(glGetString(GetParam().token));
        ASSERT_EQ(expected == nullptr, !text);

        // The expected pointer was fetched before recording began, so the test's own glGetString
        // is not among these calls.
        const std::vector<scripted::DriverCall> calls = QueryCallsDuring([&] { EXPECT_EQ(driver_string(), expected); });
        // Comparing the whole list rules out a second call as well as a wrong one.
        EXPECT_EQ(calls, std::vector<scripted::DriverCall>{GetStringCall(GetParam().token_hex)});
    }
    EXPECT_STREQ(ErrorText(), "");
}

INSTANTIATE_TEST_SUITE_P(Exports, DriverStringTest,
                         ::testing::Values(DriverStringExport{"glVersion", GL_VERSION, "0x1f02"},
                                           DriverStringExport{"glVendor", GL_VENDOR, "0x1f00"},
                                           DriverStringExport{"glRenderer", GL_RENDERER, "0x1f01"}),
                         [](const ::testing::TestParamInfo<DriverStringExport>& info) {
                             // Test names may hold only letters, digits and underscores, which the
                             // export names satisfy.
                             return std::string(info.param.name);
                         });

}  // namespace
