// Brisel.dll's stack protector: a guard of each process's own, and an
// overrun that ends the process at once with the status Windows reports for
// a failed stack cookie check. The guard and handler are those of the
// library, built into a probe that overruns a buffer on purpose.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child_process.h"

namespace {

constexpr DWORD kLimitMs = 60000;
constexpr DWORD kStackBufferOverrun = 0xC0000409;

unsigned long long GuardOfAProcess() {
    const ChildRun child = RunChild("brisel_stack_guard_probe.exe", "guard", kLimitMs);
    EXPECT_TRUE(child.ended && child.exit_code == 0) << child.output;
    const std::size_t at = child.output.find("guard ");
    return at == std::string::npos ? 0 : std::strtoull(child.output.c_str() + at + 6, nullptr, 16);
}

}  // namespace

TEST(StackGuard, EachProcessHasAGuardOfItsOwnWithAZeroFirstByte) {
    const unsigned long long first = GuardOfAProcess();
    const unsigned long long second = GuardOfAProcess();
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(first & 0xFF, 0u);
    EXPECT_EQ(second & 0xFF, 0u);
}

TEST(StackGuard, AnOverrunEndsTheProcessAndACopyThatFitsDoesNot) {
    const ChildRun fits = RunChild("brisel_stack_guard_probe.exe", "overrun 16", kLimitMs);
    ASSERT_TRUE(fits.ended);
    EXPECT_EQ(fits.exit_code, 0u) << fits.output;
    const ChildRun overrun = RunChild("brisel_stack_guard_probe.exe", "overrun 64", kLimitMs);
    ASSERT_TRUE(overrun.ended);
    EXPECT_EQ(overrun.exit_code, kStackBufferOverrun) << std::hex << overrun.exit_code << "\n" << overrun.output;
}
