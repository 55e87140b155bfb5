// brisel-info: what Brisel finds on this machine's OpenGL driver. It makes a
// hidden window and a context of its own, asks the presence flags (the first
// one runs the library's lookup pass) and reports the driver strings, the
// flags, the entry points resolved per table group and the last failure.
//
//   brisel-info [--missing] [--help]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include "brisel.h"
#include "driver/driver.h"

namespace {

constexpr int ExitContextFailure = 1;
constexpr int ExitUsage = 2;
constexpr int ExitWriteFailure = 3;

struct EntryGroup {
    const char* label;
    unsigned first;
    unsigned count;
};

const EntryGroup EntryGroups[] = {
#define ENTRY_GROUP(label, first, count) {label, first, count},
#include "entry_groups.inc"
#undef ENTRY_GROUP
};

const char* const EntryNames[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "entry_points.inc"
#undef ENTRY_POINT
};
constexpr unsigned EntryCount = sizeof(EntryNames) / sizeof(EntryNames[0]);

struct PresenceFlag {
    const char* extension;
    bool(BRISEL_CALL* ask)();
};

const PresenceFlag PresenceFlags[] = {
#define PRESENCE_FLAG(extension) {#extension, Has##extension},
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
};

const char Usage[] =
    "Usage: brisel-info [--missing] [--help]\n"
    "Reports what Brisel finds on this machine's OpenGL driver: the driver\n"
    "strings, the presence flags, the entry points resolved in each table group\n"
    "and the last failed lookup. It makes a hidden window and context itself.\n"
    "\n"
    "  --missing  also list every entry point the driver does not offer\n"
    "  --help     show this help and exit\n";

// ---------------------------------------------------------------------------
// The context

struct HiddenContext {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;

    ~HiddenContext() {
        if (context) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (dc) ReleaseDC(window, dc);
        if (window) DestroyWindow(window);
    }
};

// " (Windows error N)" for the calling thread's last error, if it has one.
std::string WindowsError() {
    const DWORD code = GetLastError();
    return code ? " (Windows error " + std::to_string(code) + ")" : std::string();
}

// Makes a hidden window, a pixel format and a current context, or returns
// the sentence that says which of them could not be had.
std::string MakeContextCurrent(HiddenContext& gl) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class = {};
    window_class.style = CS_OWNDC;  // the context stays tied to this window's DC
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"BriselInfo";
    if (!RegisterClassW(&window_class) ||
        !(gl.window = CreateWindowW(window_class.lpszClassName, L"brisel-info", WS_OVERLAPPEDWINDOW,
                                    0, 0, 64, 64, nullptr, nullptr, instance, nullptr)) ||
        !(gl.dc = GetDC(gl.window))) {
        return "could not create a hidden window" + WindowsError() + ".";
    }

    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(gl.dc, &format);
    if (!chosen || !SetPixelFormat(gl.dc, chosen, &format)) {
        return "the display offers no OpenGL pixel format" + WindowsError() + ".";
    }

    if (!(gl.context = wglCreateContext(gl.dc)) || !wglMakeCurrent(gl.dc, gl.context)) {
        return "could not make an OpenGL context current" + WindowsError() + ".";
    }
    return {};
}

// ---------------------------------------------------------------------------
// Which entries are resolved
//
// Brisel exports no view of its table, and its export list is fixed; but each
// exported forwarder is one jump through its own slot, so the slot's address
// can be read out of that jump instruction and the slot itself read: the
// report then shows what the library stored, not a second opinion. An empty
// slot holds a stub inside Brisel.dll, and no driver function lives there,
// so a slot pointing into the library's own image is empty. The decoding is
// believed only if every entry leads to the slot after the one before, in a
// writable section of Brisel.dll, which no misreading produces by chance.
// When it fails (a library built otherwise) the report asks
// opengl32 itself, after the query and with the same rule the library
// applies: null and the stand-in answers 1, 2, 3 and -1 count as missing.

struct ModuleImage {
    const unsigned char* base;
    std::size_t size;
    const IMAGE_SECTION_HEADER* sections;
    unsigned section_count;

    const IMAGE_SECTION_HEADER* SectionOf(const void* address) const {
        const auto offset = static_cast<std::uintptr_t>(static_cast<const unsigned char*>(address) - base);
        for (unsigned i = 0; i < section_count; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            const std::uintptr_t size = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
            if (offset >= s.VirtualAddress && offset - s.VirtualAddress < size) return &s;
        }
        return nullptr;
    }
    const unsigned char* End(const IMAGE_SECTION_HEADER& s) const {
        return base + s.VirtualAddress + (s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData);
    }
};

bool ReadModuleImage(HMODULE module, ModuleImage& image) {
    const auto base = reinterpret_cast<const unsigned char*>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    image = {base, nt->OptionalHeader.SizeOfImage, IMAGE_FIRST_SECTION(nt), nt->FileHeader.NumberOfSections};
    return true;
}

// The slot a forwarder jumps through: "jmp [abs32]" (FF 25) on 32-bit,
// "jmp [rip + disp32]" (FF 25) on 64-bit. Only a pointer-aligned address in
// writable data of the module counts.
const void* const* FindSlotJump(const ModuleImage& image, const unsigned char* code) {
    const IMAGE_SECTION_HEADER* text = image.SectionOf(code);
    if (!text || !(text->Characteristics & IMAGE_SCN_MEM_EXECUTE) || code + 6 > image.End(*text)) return nullptr;
    if (code[0] != 0xFF || code[1] != 0x25) return nullptr;
    std::uintptr_t source;
#if defined(_WIN64)
    std::int32_t disp;
    std::memcpy(&disp, code + 2, sizeof disp);
    source = reinterpret_cast<std::uintptr_t>(code + 6) + disp;
#else
    std::uint32_t absolute;
    std::memcpy(&absolute, code + 2, sizeof absolute);
    source = absolute;
#endif
    const auto slot = reinterpret_cast<const void* const*>(source);
    const IMAGE_SECTION_HEADER* data = image.SectionOf(slot);
    if (source % sizeof(void*) != 0 || !data || !(data->Characteristics & IMAGE_SCN_MEM_WRITE)) return nullptr;
    return slot;
}

struct LibrarySlots {
    std::vector<const void* const*> slots;  // in table order; empty if they cannot be found
    ModuleImage image;

    // Empty slots hold a stub of the library's own.
    bool Filled(unsigned entry) const {
        const auto value = static_cast<const unsigned char*>(*static_cast<const void* const volatile*>(slots[entry]));
        return value && (value < image.base || value >= image.base + image.size);
    }
};

// Brisel's slot of every entry, in table order, or none if they cannot be found.
LibrarySlots FindLibrarySlots() {
    HMODULE library = nullptr;
    ModuleImage image;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&glExtensionSupported), &library) ||
        !ReadModuleImage(library, image)) {
        return {};
    }
    LibrarySlots found{{}, image};
    for (unsigned i = 0; i < EntryCount; ++i) {
        const auto forwarder = reinterpret_cast<const unsigned char*>(GetProcAddress(library, EntryNames[i]));
        const void* const* slot = forwarder ? FindSlotJump(image, forwarder) : nullptr;
        if (!slot || (i > 0 && slot != found.slots[0] + i)) return {};
        found.slots.push_back(slot);
    }
    return found;
}

// Whether each entry is resolved, and a phrase saying how that was learnt.
std::vector<bool> ResolvedEntries(const char*& source) {
    std::vector<bool> resolved(EntryCount);
    const LibrarySlots library = FindLibrarySlots();
    if (!library.slots.empty()) {
        source = "read from Brisel's slots";
        for (unsigned i = 0; i < EntryCount; ++i) resolved[i] = library.Filled(i);
    } else {
        source = "asked of the driver; Brisel's slots could not be located";
        for (unsigned i = 0; i < EntryCount; ++i) resolved[i] = LookUpDriverProc(EntryNames[i]) != nullptr;
    }
    return resolved;
}

// ---------------------------------------------------------------------------
// The report

// One line of driver or library text, safe for a terminal: the trailing
// newline dropped, other control characters written as escapes.
std::string Readable(const char* text) {
    if (!text) return "(none)";
    std::string out;
    std::size_t length = std::strlen(text);
    while (length && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "(none)" : out;
}

int WidestFlag() {
    std::size_t widest = 0;
    for (const PresenceFlag& flag : PresenceFlags) widest = std::max(widest, std::strlen(flag.extension));
    return static_cast<int>(widest);
}

int WidestGroup() {
    std::size_t widest = 0;
    for (const EntryGroup& group : EntryGroups) widest = std::max(widest, std::strlen(group.label));
    return static_cast<int>(widest);
}

void PrintReport(bool list_missing) {
    // Asked first: the first flag runs the lookup pass the rest reports on.
    bool present[sizeof PresenceFlags / sizeof PresenceFlags[0]];
    unsigned present_count = 0;
    for (std::size_t i = 0; i < sizeof PresenceFlags / sizeof PresenceFlags[0]; ++i) {
        present[i] = PresenceFlags[i].ask();
        present_count += present[i];
    }

    std::printf("Brisel %s, %d-bit\n\n", BRISEL_VERSION, static_cast<int>(sizeof(void*) * 8));
    std::printf("Driver\n");
    std::printf("  Vendor    %s\n", Readable(glVendor()).c_str());
    std::printf("  Renderer  %s\n", Readable(glRenderer()).c_str());
    std::printf("  Version   %s\n\n", Readable(glVersion()).c_str());

    const int flag_width = WidestFlag();
    std::printf("Presence flags: %u of %u present\n", present_count,
                static_cast<unsigned>(sizeof PresenceFlags / sizeof PresenceFlags[0]));
    for (std::size_t i = 0; i < sizeof PresenceFlags / sizeof PresenceFlags[0]; ++i) {
        std::printf("  %-*s  %s\n", flag_width, PresenceFlags[i].extension, present[i] ? "yes" : "no");
    }

    const char* source = "";
    const std::vector<bool> resolved = ResolvedEntries(source);
    const int group_width = WidestGroup();
    unsigned resolved_count = 0;
    std::printf("\nEntry points by group (%s)\n", source);
    for (const EntryGroup& group : EntryGroups) {
        unsigned found = 0;
        for (unsigned i = group.first; i < group.first + group.count; ++i) found += resolved[i];
        resolved_count += found;
        std::printf("  %-*s  %4u of %4u\n", group_width, group.label, found, group.count);
    }
    std::printf("%u of %u entry points resolved\n", resolved_count, EntryCount);

    std::printf("\nLast error (glGetErrorX)\n  %s\n", Readable(glGetErrorX()).c_str());

    if (!list_missing) return;
    std::printf("\nMissing entry points: %u\n", EntryCount - resolved_count);
    for (const EntryGroup& group : EntryGroups) {
        bool heading = false;
        for (unsigned i = group.first; i < group.first + group.count; ++i) {
            if (resolved[i]) continue;
            if (!heading) std::printf("  %s\n", group.label);
            heading = true;
            std::printf("    %s\n", EntryNames[i]);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The same bytes on a console, in a file and through a pipe under Wine:
    // no carriage returns added to the newlines.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    bool list_missing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--missing") == 0) {
            list_missing = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "brisel-info: unknown option '%s'\n%s", argv[i], Usage);
            return ExitUsage;
        }
    }

    HiddenContext gl;
    const std::string failure = MakeContextCurrent(gl);
    if (!failure.empty()) {
        std::fprintf(stderr, "brisel-info: %s\n", failure.c_str());
        return ExitContextFailure;
    }
    PrintReport(list_missing);
    return std::fflush(stdout) == 0 ? 0 : ExitWriteFailure;
}
