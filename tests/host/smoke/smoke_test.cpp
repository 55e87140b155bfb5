/*
 * Runs the library once from load to unload: the error text starts empty, and after one query it
 * holds only the failure for the table's last entry.
 */
#include <gtest/gtest.h>

#include "brisel_library.h"
#include "entry_table.h"
#include "scripted_driver.h"

TEST(Smoke, LoadsQueriesAndUnloads) {
    scripted::Reset();
    BriselLibrary brisel;
    auto query = brisel.Get<bool (*)(const char*)>("glExtensionSupported");
    auto error_text = brisel.Get<const char* (*)()>("glGetErrorX");
    EXPECT_STREQ(error_text(), "");
    EXPECT_FALSE(query("GL_ARB_multitexture"));
    EXPECT_EQ(error_text(), FailureText(TableNames().back()));
    EXPECT_TRUE(brisel.Unload());
}
