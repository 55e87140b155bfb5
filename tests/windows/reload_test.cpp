// Unloading and loading Brisel.dll again. This program does not link the
// import library, so FreeLibrary really takes the library out of the process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "entry_points.h"
#include "gl_window.h"
#include "loaded_dll.h"

namespace {

using Values = std::vector<double>;

class LoadedBrisel : public LoadedDll {
public:
    LoadedBrisel() : LoadedDll("Brisel.dll") {}

    bool Query(const char* name) const { return Get<bool(BRISEL_CALL*)(const char*)>("glExtensionSupported")(name); }
    std::string ErrorText() const { return Get<const char*(BRISEL_CALL*)()>("glGetErrorX")(); }

    // The forwarders that returned something other than zero when called with
    // every argument zero.
    std::vector<std::string> NonZeroForwarders() const {
        std::vector<std::string> names;
        for (const entry_points::Forwarder& forwarder : entry_points::Forwarders) {
            if (!forwarder.returns_zero(Address(forwarder.name))) names.push_back(forwarder.name);
        }
        return names;
    }

    bool SetsBlendColor() const {
        Get<PFNGLBLENDCOLORPROC>("glBlendColor")(0.25f, 0.5f, 0.75f, 1.0f);
        const bool set = driver::State(GL_BLEND_COLOR, 4) == Values{0.25, 0.5, 0.75, 1.0};
        ResetBlendColor();
        return set;
    }

private:
    // Back to the initial colour, through the driver itself.
    static void ResetBlendColor() {
        driver::Function<PFNGLBLENDCOLORPROC>("glBlendColor")(0.0f, 0.0f, 0.0f, 0.0f);
    }
};

}  // namespace

TEST(Reload, LoadingAgainStartsFromTheInitialState) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    ASSERT_EQ(GetModuleHandleA("Brisel.dll"), nullptr);

    {
        LoadedBrisel first;
        ASSERT_TRUE(first.ok()) << "LoadLibrary(Brisel.dll) failed, GetLastError " << GetLastError();
        for (const entry_points::Forwarder& forwarder : entry_points::Forwarders) {
            ASSERT_NE(first.Address(forwarder.name), nullptr) << "no export " << forwarder.name;
        }
        ASSERT_TRUE(first.Query("GL_ARB_multitexture"));
        ASSERT_NE(first.ErrorText(), "");
        ASSERT_TRUE(first.SetsBlendColor());
        ASSERT_NE(first.Get<PFNGLCREATEPROGRAMPROC>("glCreateProgram")(), 0u);
    }
    ASSERT_EQ(GetModuleHandleA("Brisel.dll"), nullptr) << "FreeLibrary left Brisel.dll loaded";

    LoadedBrisel second;
    ASSERT_TRUE(second.ok()) << "LoadLibrary(Brisel.dll) failed again, GetLastError " << GetLastError();
    EXPECT_EQ(second.ErrorText(), "");
    EXPECT_EQ(second.NonZeroForwarders(), std::vector<std::string>{});
    EXPECT_FALSE(second.SetsBlendColor()) << "a slot survived the unload";
    EXPECT_EQ(second.ErrorText(), "");

    // The cache went too: with no context current there is no list, so only a
    // stored answer could be true.
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_FALSE(second.Query("GL_ARB_multitexture")) << "an answer survived the unload";
    ASSERT_TRUE(window.MakeCurrent());
    EXPECT_TRUE(second.Query("GL_ARB_vertex_buffer_object"));
    EXPECT_TRUE(second.SetsBlendColor());
    EXPECT_EQ(second.ErrorText(), "Failed to install extension <glStringMarkerGREMEDY>\n");
}
