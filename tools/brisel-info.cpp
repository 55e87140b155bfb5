// brisel-info: what Brisel finds on this machine's OpenGL driver. It loads
// Brisel.dll and Brisel46.dll from its own folder, either or both, makes a
// hidden window and a context of its own (a core-profile one with --core),
// and reports the driver strings, the context, each library's entry points
// resolved per group of its table, the presence flags, whether the driver
// lists each extension of the registry, and each library's last failure.
// With neither library it reports what the driver itself offers. A summary
// comes first, the details after.
//
//   brisel-info [--core] [--missing] [--listed] [--match TEXT] [--help]
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

// For the utilities' calling convention alone: neither library is linked,
// both are loaded at run time, so that the program starts beside either.
#include "brisel.h"
#include "platform/driver.h"

#include <GL/wglext.h>

namespace {

constexpr int ExitContextFailure = 1;
constexpr int ExitUsage = 2;
constexpr int ExitWriteFailure = 3;
constexpr int ExitNoLibrary = 4;

struct EntryGroup {
    const char* label;
    unsigned first;
    unsigned count;
};

// A library's table: its entry names in table order and its groups, in
// table order too, each entry under exactly one group (the one the
// functions pages list it under).
struct Table {
    const char* const* names;
    unsigned count;
    const EntryGroup* groups;
    unsigned group_count;
};

namespace seed {
constexpr EntryGroup Groups[] = {
#define ENTRY_GROUP(label, first, count) {label, first, count},
#include "generated/brisel/entry_groups.inc"
#undef ENTRY_GROUP
};
constexpr const char* Names[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "generated/brisel/entry_points.inc"
#undef ENTRY_POINT
};
}  // namespace seed

namespace complete {
constexpr EntryGroup Groups[] = {
#define ENTRY_GROUP(label, first, count) {label, first, count},
#include "generated/brisel46/entry_groups.inc"
#undef ENTRY_GROUP
};
constexpr const char* Names[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "generated/brisel46/entry_points.inc"
#undef ENTRY_POINT
};

// Every OpenGL version after 1.1 and every GL and WGL extension of the
// registry, with the entries it requires. The rows are laid end to end as
// "count, entries..." (a count is always there, so no row is ever empty).
constexpr const char* RegistryLabels[] = {
#define REGISTRY_GROUP(label, ...) label,
#include "generated/brisel46/registry_groups.inc"
#undef REGISTRY_GROUP
};
constexpr std::uint16_t RegistryRows[] = {
#define REGISTRY_GROUP(label, ...) __VA_ARGS__,
#include "generated/brisel46/registry_groups.inc"
#undef REGISTRY_GROUP
};
}  // namespace complete

template <class T, std::size_t N>
constexpr unsigned CountOf(const T (&)[N]) {
    return N;
}

// Each group starts where the one before ends, and together they hold the
// whole table: every entry is counted once.
template <std::size_t N>
constexpr bool GroupsTile(const EntryGroup (&groups)[N], unsigned entries) {
    unsigned next = 0;
    for (const EntryGroup& group : groups) {
        if (group.first != next || group.count == 0) return false;
        next += group.count;
    }
    return next == entries;
}
static_assert(GroupsTile(seed::Groups, CountOf(seed::Names)), "Brisel.dll's groups do not tile its table");
static_assert(GroupsTile(complete::Groups, CountOf(complete::Names)), "Brisel46.dll's groups do not tile its table");

// The rows of registry_groups.inc must fill RegistryRows exactly, one per
// label, and name only entries of the table.
constexpr bool RegistryRowsFit() {
    unsigned at = 0;
    unsigned rows = 0;
    while (at < CountOf(complete::RegistryRows)) {
        const unsigned count = complete::RegistryRows[at];
        for (unsigned i = 1; i <= count; ++i) {
            if (at + i >= CountOf(complete::RegistryRows) ||
                complete::RegistryRows[at + i] >= CountOf(complete::Names)) {
                return false;
            }
        }
        at += 1 + count;
        ++rows;
    }
    return at == CountOf(complete::RegistryRows) && rows == CountOf(complete::RegistryLabels);
}
static_assert(RegistryRowsFit(), "registry_groups.inc rows do not match its labels or the table");

const Table SeedTable = {seed::Names, CountOf(seed::Names), seed::Groups, CountOf(seed::Groups)};
const Table CompleteTable = {complete::Names, CountOf(complete::Names), complete::Groups, CountOf(complete::Groups)};

constexpr const char* FlagNames[] = {
#define PRESENCE_FLAG(extension) #extension,
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
};
constexpr unsigned FlagCount = CountOf(FlagNames);

const char Usage[] =
    "Usage: brisel-info [--core] [--missing] [--listed] [--match TEXT] [--help]\n"
    "Reports what Brisel finds on this machine's OpenGL driver. It loads\n"
    "Brisel.dll and Brisel46.dll from its own folder, either or both, makes a\n"
    "hidden window and context itself, and reports the driver strings and the\n"
    "context, each library's entry points resolved per group of its table, the\n"
    "presence flags (Brisel.dll's, or Brisel46.dll's where it is alone), each\n"
    "library's last failed lookup and, for every version and extension of the\n"
    "Khronos registry, what the driver offers. It says which library it did not\n"
    "find; with neither it reports what the driver offers of Brisel46.dll's\n"
    "table, asked of the driver directly.\n"
    "\n"
    "Groups are those of docs/functions.md and docs/functions46.md: each entry\n"
    "point is counted once, under the group those pages list it under. An\n"
    "extension whose functions all come under an earlier group (a core version,\n"
    "say) shows where they are instead of a count. Whether the driver lists an\n"
    "extension is Brisel46.dll's glExtensionSupported answer (without it, the\n"
    "driver's own lists), asked for every extension of the registry. OpenGL 1.2\n"
    "holds GL_ARB_imaging's functions too, as those pages count it: the imaging\n"
    "subset, which a driver has only where it lists GL_ARB_imaging; where it does\n"
    "not, the report says how many of 1.2's missing are the subset's and counts\n"
    "1.2 as fully resolved without them.\n"
    "\n"
    "  --core        make the report under a core-profile context instead: 4.6,\n"
    "                else the newest of 4.5 down to 3.2 the driver makes, made as\n"
    "                an application makes one: a legacy context first, then\n"
    "                wglChoosePixelFormatARB and wglCreateContextAttribsARB,\n"
    "                Brisel46.dll's exports once its query has filled them, else\n"
    "                the driver's\n"
    "  --missing     also list every entry point the driver does not offer\n"
    "  --listed      of the extensions, show only those the driver lists\n"
    "  --match TEXT  of the extensions, show only those whose name holds TEXT\n"
    "                (in any case)\n"
    "  --help, -h, /?  show this help and exit\n"
    "\n"
    "Exit codes: 0 the report is written; 1 no window, pixel format or context\n"
    "could be had (with --core: no core-profile context); 2 a bad option; 3 the\n"
    "report could not be written; 4 neither library could be loaded (the report\n"
    "of the driver alone is written all the same).\n";

struct Options {
    bool core = false;
    bool list_missing = false;
    bool listed_only = false;
    std::string match;  // lower case; empty matches every name
};

// " (Windows error N)" for the calling thread's last error, if it has one.
std::string WindowsError() {
    const DWORD code = GetLastError();
    return code ? " (Windows error " + std::to_string(code) + ")" : std::string();
}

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

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---------------------------------------------------------------------------
// The libraries
//
// Brisel.dll and Brisel46.dll export the same utilities under the same names,
// so one program cannot link both, and a program that linked either would
// not start without it. Both are loaded by path, from this program's own
// folder, where an application ships them too.

using QueryFn = bool(BRISEL_CALL*)(const char*);
using TextFn = const char*(BRISEL_CALL*)();
using FlagFn = bool(BRISEL_CALL*)();

struct Library {
    const wchar_t* file;
    const char* name;  // as in "Brisel's slots"
    const Table& table;
    // A name another library's table has and this one's has not: a library
    // that exports it is not this one under its own name.
    const char* foreign_name;

    HMODULE module = nullptr;
    QueryFn query = nullptr;
    TextFn error_text = nullptr;
    TextFn vendor = nullptr;
    TextFn renderer = nullptr;
    TextFn version = nullptr;
    FlagFn flags[FlagCount] = {};
    std::string absence;  // why it is not loaded

    Library(const wchar_t* file, const char* name, const Table& table, const char* foreign_name)
        : file(file), name(name), table(table), foreign_name(foreign_name) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() {
        if (module) FreeLibrary(module);
    }

    bool Loaded() const { return module != nullptr; }
};

template <class F>
F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// This program's folder, with its trailing separator, or empty if unknown.
std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(path.find_last_of(L"\\/") + 1);
    return path;
}

// The first utility, flag or table entry the library does not export, or
// nothing when it has them all.
std::string FirstLacking(Library& library) {
    library.query = Export<QueryFn>(library.module, "glExtensionSupported");
    library.error_text = Export<TextFn>(library.module, "glGetErrorX");
    library.vendor = Export<TextFn>(library.module, "glVendor");
    library.renderer = Export<TextFn>(library.module, "glRenderer");
    library.version = Export<TextFn>(library.module, "glVersion");
    if (!library.query) return "glExtensionSupported";
    if (!library.error_text) return "glGetErrorX";
    if (!library.vendor) return "glVendor";
    if (!library.renderer) return "glRenderer";
    if (!library.version) return "glVersion";
    for (unsigned i = 0; i < FlagCount; ++i) {
        const std::string flag = std::string("Has") + FlagNames[i];
        if (!(library.flags[i] = Export<FlagFn>(library.module, flag.c_str()))) return flag;
    }
    for (unsigned i = 0; i < library.table.count; ++i) {
        if (!GetProcAddress(library.module, library.table.names[i])) return library.table.names[i];
    }
    return {};
}

// Loads the library from `folder`, or says in library.absence why not.
// Another table's library under this name would be misread, so it must
// export every name of this program's table for it, and nothing of the other.
void LoadBeside(Library& library, const std::wstring& folder) {
    if (folder.empty()) {
        library.absence = "not looked for: this program's own path is unknown" + WindowsError();
        return;
    }
    const std::wstring path = folder + library.file;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        library.absence = "not found beside brisel-info.exe";
        return;
    }
    library.module = LoadLibraryW(path.c_str());
    if (!library.module) {
        library.absence = "beside brisel-info.exe, but not loadable" + WindowsError();
        return;
    }
    const std::string lacking = FirstLacking(library);
    if (!lacking.empty()) {
        library.absence = "beside brisel-info.exe, but it lacks " + lacking;
    } else if (library.foreign_name && GetProcAddress(library.module, library.foreign_name)) {
        library.absence = std::string("beside brisel-info.exe, but it also exports ") + library.foreign_name;
    } else {
        return;
    }
    FreeLibrary(library.module);
    library.module = nullptr;
}

// ---------------------------------------------------------------------------
// Which entries are resolved
//
// Brisel exports no view of its table, and its export list is fixed; but each
// exported forwarder is one jump through its own slot, so the slot's address
// can be read out of that jump instruction and the slot itself read: the
// report then shows what the library stored, not a second opinion. An empty
// slot holds a stub inside the library, and no driver function lives there,
// so a slot pointing into the library's own image is empty. The decoding is
// believed only if every entry leads to the slot after the one before, in a
// writable section of the library, which no misreading produces by chance.
// When it fails (a library built otherwise) the report asks opengl32
// itself, after the query and with the same rule the library applies: null
// and the stand-in answers 1, 2, 3 and -1 count as missing.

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
    // Empty slots hold a stub of the library's own.
    bool Filled(const void* const* slot) const {
        const auto value = static_cast<const unsigned char*>(*static_cast<const void* const volatile*>(slot));
        return value && (value < base || value >= base + size);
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

// The library's slot of every entry of its table, in table order, or none if
// they cannot be found.
std::vector<const void* const*> FindLibrarySlots(const Library& library, ModuleImage& image) {
    if (!ReadModuleImage(library.module, image)) return {};
    std::vector<const void* const*> slots;
    for (unsigned i = 0; i < library.table.count; ++i) {
        const auto forwarder =
            reinterpret_cast<const unsigned char*>(GetProcAddress(library.module, library.table.names[i]));
        const void* const* slot = forwarder ? FindSlotJump(image, forwarder) : nullptr;
        if (!slot || (i > 0 && slot != slots[0] + i)) return {};
        slots.push_back(slot);
    }
    return slots;
}

// Whether each entry of the table is resolved, and a phrase saying how that
// was learnt. Without a library, the driver is asked.
std::vector<bool> ResolvedEntries(const Library& library, std::string& source) {
    const Table& table = library.table;
    std::vector<bool> resolved(table.count);
    ModuleImage image;
    const std::vector<const void* const*> slots =
        library.Loaded() ? FindLibrarySlots(library, image) : std::vector<const void* const*>();
    if (!slots.empty()) {
        source = std::string("read from ") + library.name + "'s slots";
        for (unsigned i = 0; i < table.count; ++i) resolved[i] = image.Filled(slots[i]);
        return resolved;
    }
    source = library.Loaded() ? std::string("asked of the driver; ") + library.name + "'s slots could not be located"
                              : std::string("asked of the driver; no library is loaded");
    for (unsigned i = 0; i < table.count; ++i) resolved[i] = LookUpDriverProc(table.names[i]) != nullptr;
    return resolved;
}

// Whether the library's slot of one entry holds a driver function; false
// when the slot cannot be told.
bool SlotFilled(const Library& library, const char* name) {
    ModuleImage image;
    const auto forwarder = reinterpret_cast<const unsigned char*>(GetProcAddress(library.module, name));
    if (!forwarder || !ReadModuleImage(library.module, image)) return false;
    const void* const* slot = FindSlotJump(image, forwarder);
    return slot && image.Filled(slot);
}

// ---------------------------------------------------------------------------
// The context

struct HiddenContext {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;

    HiddenContext() = default;
    HiddenContext(const HiddenContext&) = delete;
    HiddenContext& operator=(const HiddenContext&) = delete;
    ~HiddenContext() {
        if (context) {
            if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (dc) ReleaseDC(window, dc);
        if (window) DestroyWindow(window);
    }
};

// A hidden window with a device context of its own, or the sentence that
// says why there is none.
std::string MakeWindow(HiddenContext& gl) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    static const wchar_t ClassName[] = L"BriselInfo";
    WNDCLASSW window_class = {};
    window_class.style = CS_OWNDC;  // the context stays tied to this window's DC
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = instance;
    window_class.lpszClassName = ClassName;
    static bool registered = false;
    if (!registered && !(registered = RegisterClassW(&window_class) != 0)) {
        return "could not create a hidden window" + WindowsError() + ".";
    }
    if (!(gl.window = CreateWindowW(ClassName, L"brisel-info", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                    nullptr, instance, nullptr)) ||
        !(gl.dc = GetDC(gl.window))) {
        return "could not create a hidden window" + WindowsError() + ".";
    }
    return {};
}

PIXELFORMATDESCRIPTOR WantedPixelFormat() {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    return format;
}

// Makes a hidden window, a pixel format and a current legacy context, or
// returns the sentence that says which of them could not be had.
std::string MakeLegacyContext(HiddenContext& gl) {
    std::string failure = MakeWindow(gl);
    if (!failure.empty()) return failure;
    PIXELFORMATDESCRIPTOR format = WantedPixelFormat();
    const int chosen = ChoosePixelFormat(gl.dc, &format);
    if (!chosen || !SetPixelFormat(gl.dc, chosen, &format)) {
        return "the display offers no OpenGL pixel format" + WindowsError() + ".";
    }
    if (!(gl.context = wglCreateContext(gl.dc)) || !wglMakeCurrent(gl.dc, gl.context)) {
        return "could not make an OpenGL context current" + WindowsError() + ".";
    }
    return {};
}

// How the report's context was made, for its "Made by" line.
struct ContextOrigin {
    std::string made_by = "wglCreateContext (--core for a core profile)";
    std::string refused;  // the core versions the driver refused first, if any
};

struct CoreVersion {
    int major, minor;
};
// Newest first: the first the driver makes is the report's.
constexpr CoreVersion CoreVersions[] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3}, {3, 2}};

std::string VersionText(CoreVersion v) { return std::to_string(v.major) + "." + std::to_string(v.minor); }

// Makes a current core-profile context as an application does: a legacy
// context first, whose query fills Brisel46.dll's WGL slots, then a pixel
// format and a context through wglChoosePixelFormatARB and
// wglCreateContextAttribsARB, on a window of their own (a window's pixel
// format is set once). Returns the sentence that says why it failed, if it did.
std::string MakeCoreContext(HiddenContext& gl, const Library& complete, ContextOrigin& origin) {
    HiddenContext helper;
    std::string failure = MakeLegacyContext(helper);
    if (!failure.empty()) return failure;

    PFNWGLCHOOSEPIXELFORMATARBPROC choose_format = nullptr;
    PFNWGLCREATECONTEXTATTRIBSARBPROC create_context = nullptr;
    std::string source = "the driver's";
    if (complete.Loaded()) {
        // The first query under a context looks up what it offers.
        complete.query("WGL_ARB_create_context_profile");
        if (SlotFilled(complete, "wglChoosePixelFormatARB") && SlotFilled(complete, "wglCreateContextAttribsARB")) {
            choose_format = Export<PFNWGLCHOOSEPIXELFORMATARBPROC>(complete.module, "wglChoosePixelFormatARB");
            create_context = Export<PFNWGLCREATECONTEXTATTRIBSARBPROC>(complete.module, "wglCreateContextAttribsARB");
            source = "Brisel46.dll's";
        }
    }
    if (!create_context) {
        choose_format = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(LookUpDriverProc("wglChoosePixelFormatARB"));
        create_context =
            reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(LookUpDriverProc("wglCreateContextAttribsARB"));
    }
    if (!choose_format || !create_context) {
        return std::string("no core-profile context: the driver offers no ") +
               (create_context ? "wglChoosePixelFormatARB" : "wglCreateContextAttribsARB") + ".";
    }

    failure = MakeWindow(gl);
    if (!failure.empty()) return failure;
    const int format_attributes[] = {WGL_DRAW_TO_WINDOW_ARB, TRUE,  WGL_SUPPORT_OPENGL_ARB, TRUE,
                                     WGL_DOUBLE_BUFFER_ARB,  TRUE,  WGL_PIXEL_TYPE_ARB,     WGL_TYPE_RGBA_ARB,
                                     WGL_COLOR_BITS_ARB,     24,    WGL_DEPTH_BITS_ARB,     24,
                                     0};
    int format_index = 0;
    UINT formats = 0;
    PIXELFORMATDESCRIPTOR format = {};
    if (!choose_format(gl.dc, format_attributes, nullptr, 1, &format_index, &formats) || formats == 0 ||
        !DescribePixelFormat(gl.dc, format_index, sizeof format, &format) ||
        !SetPixelFormat(gl.dc, format_index, &format)) {
        return "no core-profile context: wglChoosePixelFormatARB gave no pixel format" + WindowsError() + ".";
    }

    std::vector<CoreVersion> refused;
    for (const CoreVersion version : CoreVersions) {
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  version.major,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  version.minor,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  0};
        if ((gl.context = create_context(gl.dc, nullptr, attributes))) {
            origin.made_by = source + " wglCreateContextAttribsARB, asked for " + VersionText(version) + " core";
            break;
        }
        refused.push_back(version);
    }
    if (!gl.context) {
        return "no core-profile context: the driver refused every version from 4.6 to 3.2" + WindowsError() + ".";
    }
    if (!refused.empty()) {
        origin.refused = "after " + VersionText(refused.front()) +
                         (refused.size() == 1 ? " core was refused"
                                              : " to " + VersionText(refused.back()) + " core were refused");
    }
    if (!wglMakeCurrent(gl.dc, gl.context)) {
        return "could not make the core-profile context current" + WindowsError() + ".";
    }
    return {};
}

// The version and profile of the current context, as it describes itself:
// "4.5 core profile", "4.5 compatibility profile", "2.1 legacy context".
// Profiles and their mask came with 3.2, context flags with 3.0.
struct ContextKind {
    int major = 0, minor = 0;
    bool known = false;  // the version text parsed
    bool indexed_only = false;  // its GL extensions are read by index alone
    std::string text;
};

ContextKind CurrentContextKind() {
    ContextKind kind;
    const char* version = DriverString(GL_VERSION);
    kind.known = version && std::sscanf(version, "%d.%d", &kind.major, &kind.minor) == 2;
    if (!kind.known) {
        kind.text = Readable(version);
        return kind;
    }
    kind.text = std::to_string(kind.major) + "." + std::to_string(kind.minor);
    const bool flags = kind.major >= 3;
    const bool profiles = kind.major > 3 || (kind.major == 3 && kind.minor >= 2);
    const GLint mask = profiles ? DriverInteger(driver_token::ContextProfileMask) : 0;
    const bool forward = flags && (DriverInteger(driver_token::ContextFlags) & driver_token::ForwardCompatibleBit);
    if (!profiles) {
        kind.text += kind.major == 3 ? " context" : " legacy context";
    } else if (mask & driver_token::CoreProfileBit) {
        kind.text += " core profile";
    } else if (mask & 0x2) {  // WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB
        kind.text += " compatibility profile";
    } else {
        kind.text += " context with no profile";
    }
    if (forward) kind.text += ", forward-compatible";
    // The library's rule: 3.1, forward-compatible and core contexts have no
    // GL_EXTENSIONS string.
    kind.indexed_only = (kind.major == 3 && kind.minor == 1) || forward || (mask & driver_token::CoreProfileBit);
    return kind;
}

// ---------------------------------------------------------------------------
// The driver's own lists

// Every extension name the driver lists, each once, in its order: GL names
// from its GL list (or its indexed names, where the context has no list,
// as the library reads them), WGL names from either list.
struct DriverLists {
    std::vector<std::string> gl, wgl;
    std::set<std::string> all;

    bool Holds(const char* name) const { return all.count(name) > 0; }

    void Add(const std::string& name) {
        if (name.empty() || !all.insert(name).second) return;
        (name.compare(0, 4, "WGL_") == 0 ? wgl : gl).push_back(name);
    }
    void AddWords(const char* list) {
        if (!list) return;
        std::string word;
        for (const char* c = list;; ++c) {
            if (*c == ' ' || *c == '\0') {
                Add(word);
                word.clear();
                if (*c == '\0') break;
            } else {
                word += *c;
            }
        }
    }
};

DriverLists ReadDriverLists(const ContextKind& kind) {
    DriverLists lists;
    const char* gl_list = kind.indexed_only ? nullptr : DriverString(GL_EXTENSIONS);
    lists.AddWords(gl_list);
    if (!gl_list && kind.known && kind.major >= 3) {
        const auto name_at = reinterpret_cast<IndexedStringFn>(LookUpDriverProc("glGetStringi"));
        const GLint count = name_at ? DriverInteger(driver_token::NumExtensions) : 0;
        for (GLint i = 0; i < count; ++i) {
            const auto name = reinterpret_cast<const char*>(name_at(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (name) lists.Add(name);
        }
    }
    if (const auto wgl_list = reinterpret_cast<ExtensionsStringFn>(LookUpDriverProc("wglGetExtensionsStringARB"))) {
        lists.AddWords(wgl_list(wglGetCurrentDC()));
    }
    return lists;
}

// ---------------------------------------------------------------------------
// Coverage by group

enum class GroupKind { Version, GlExtension, WglExtension };

GroupKind KindOf(const char* label) {
    if (std::strncmp(label, "OpenGL ", 7) == 0) return GroupKind::Version;
    if (std::strncmp(label, "WGL_", 4) == 0) return GroupKind::WglExtension;
    return GroupKind::GlExtension;
}

// One group of a library's table as this driver covers it. A label the
// table has twice (an extension the seed list holds part of, whose other
// functions the complete table adds later) is one group of both runs, as
// the functions page lists both under that heading.
struct GroupCoverage {
    const char* label;
    GroupKind kind;
    std::vector<EntryGroup> runs;  // in table order
    unsigned count;
    unsigned resolved;

    bool Complete() const { return resolved == count; }
};

// The table's groups in the order of their first entries.
std::vector<GroupCoverage> TableCoverage(const Table& table, const std::vector<bool>& resolved) {
    std::vector<GroupCoverage> groups;
    for (unsigned g = 0; g < table.group_count; ++g) {
        const EntryGroup& run = table.groups[g];
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const GroupCoverage& known) { return std::strcmp(known.label, run.label) == 0; });
        if (group == groups.end()) group = groups.insert(groups.end(), {run.label, KindOf(run.label), {}, 0, 0});
        group->runs.push_back(run);
        group->count += run.count;
        for (unsigned i = run.first; i < run.first + run.count; ++i) group->resolved += resolved[i];
    }
    return groups;
}

// One extension of the registry: whether the driver lists it, and its
// functions, counted under its own group of the table if it has one.
struct ExtensionLine {
    const char* label;
    GroupKind kind;
    bool listed;
    bool has_own;          // a group of its own in the table
    GroupCoverage own;     // then: that group
    std::string elsewhere;  // else: "in OpenGL 4.5", "elsewhere" or "no functions"
};

// Where an extension's functions are counted when it has no group of its
// own: under one version, under other groups, or nowhere.
std::string Elsewhere(const std::uint16_t* entries, unsigned count, const std::vector<GroupCoverage>& groups,
                      const std::vector<unsigned>& group_of) {
    if (count == 0) return "no functions";
    const unsigned group = group_of[entries[0]];
    for (unsigned i = 1; i < count; ++i) {
        if (group_of[entries[i]] != group) return "elsewhere";
    }
    const char* label = groups[group].label;
    return KindOf(label) == GroupKind::Version ? std::string("in ") + label : std::string("elsewhere");
}

// Every registry extension, in the registry's order; `groups` is the
// complete table's coverage (none: the listing alone is wanted), and
// `listed` answers whether the driver lists a name.
template <class Listed>
std::vector<ExtensionLine> ExtensionLines(const std::vector<GroupCoverage>& groups, Listed listed) {
    std::vector<unsigned> group_of(groups.empty() ? 0 : CompleteTable.count);
    for (unsigned g = 0; g < groups.size(); ++g) {
        for (const EntryGroup& run : groups[g].runs) {
            for (unsigned i = run.first; i < run.first + run.count; ++i) group_of[i] = g;
        }
    }
    std::vector<ExtensionLine> lines;
    const std::uint16_t* row = complete::RegistryRows;
    for (const char* label : complete::RegistryLabels) {
        const std::uint16_t* entries = row + 1;
        const unsigned count = row[0];
        row += 1 + count;
        const GroupKind kind = KindOf(label);
        if (kind == GroupKind::Version) continue;
        ExtensionLine line{label, kind, listed(label), false, {}, {}};
        for (const GroupCoverage& group : groups) {
            if (std::strcmp(group.label, label) == 0) {
                line.has_own = true;
                line.own = group;
            }
        }
        if (!line.has_own && !groups.empty()) line.elsewhere = Elsewhere(entries, count, groups, group_of);
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------------------
// The report

// What the report says of Brisel.dll.
struct SeedReport {
    bool present[FlagCount] = {};
    unsigned present_count = 0;
    std::string source;
    std::vector<bool> resolved;
    unsigned resolved_count = 0;
    std::vector<GroupCoverage> groups;
    std::string last_error;
};

// What the report says of Brisel46.dll's table: the library's, or, without
// it, the driver's answers for the same names.
struct CompleteReport {
    const char* subject = nullptr;  // " in Brisel46.dll", or "" for the driver asked directly
    std::string source;
    std::vector<bool> resolved;
    unsigned resolved_count = 0;
    std::vector<GroupCoverage> groups;
    std::vector<ExtensionLine> extensions;
    std::string last_error;
};

unsigned CountTrue(const std::vector<bool>& values) {
    return static_cast<unsigned>(std::count(values.begin(), values.end(), true));
}

int WidestFlag() {
    std::size_t widest = 0;
    for (const char* flag : FlagNames) widest = std::max(widest, std::strlen(flag));
    return static_cast<int>(widest);
}

int WidestGroup(const std::vector<GroupCoverage>& groups, bool versions_only) {
    std::size_t widest = 0;
    for (const GroupCoverage& group : groups) {
        if (!versions_only || group.kind == GroupKind::Version) widest = std::max(widest, std::strlen(group.label));
    }
    return static_cast<int>(widest);
}

// The widest extension of the registry, so that the GL and WGL lists share
// their columns.
int WidestExtension(const std::vector<ExtensionLine>& lines) {
    std::size_t widest = 0;
    for (const ExtensionLine& line : lines) widest = std::max(widest, std::strlen(line.label));
    return static_cast<int>(widest);
}

bool Matches(const char* label, const Options& options) {
    return options.match.empty() || Lower(label).find(options.match) != std::string::npos;
}

// Whether the options let an extension's lines be shown; versions always are.
bool Shown(const char* label, bool listed, const Options& options) {
    if (KindOf(label) == GroupKind::Version) return true;
    if (options.listed_only && !listed) return false;
    return Matches(label, options);
}

bool Filtered(const Options& options) { return options.listed_only || !options.match.empty(); }

// Whether the driver lists the extension of a table group, by the report's lines.
bool GroupListed(const CompleteReport& report, const GroupCoverage& group) {
    for (const ExtensionLine& line : report.extensions) {
        if (line.has_own && std::strcmp(line.own.label, group.label) == 0) return line.listed;
    }
    return false;
}

void PrintTableGroups(const SeedReport& report) {
    const int width = WidestGroup(report.groups, false);
    std::printf("\nEntry points by group (%s)\n", report.source.c_str());
    for (const GroupCoverage& group : report.groups) {
        std::printf("  %-*s  %4u of %4u\n", width, group.label, group.resolved, group.count);
    }
    std::printf("%u of %u entry points resolved\n", report.resolved_count, SeedTable.count);
}

// The imaging subset: GL_ARB_imaging's functions, which docs/functions.md
// files under OpenGL 1.2 (as the table does) although a 1.2 context need not
// have them: a driver has them only where it lists GL_ARB_imaging.
constexpr char ImagingSubset[] = "GL_ARB_imaging";
constexpr char ImagingVersion[] = "OpenGL 1.2";

// The entries the registry's row of `label` requires.
std::vector<unsigned> RegistryEntries(const char* label) {
    const std::uint16_t* row = complete::RegistryRows;
    for (const char* row_label : complete::RegistryLabels) {
        if (std::strcmp(row_label, label) == 0) return std::vector<unsigned>(row + 1, row + 1 + row[0]);
        row += 1 + row[0];
    }
    return {};
}

// How many of OpenGL 1.2's missing entries are the imaging subset's, where
// the driver does not list it; 0 where it does.
unsigned MissingImagingEntries(const CompleteReport& report, const GroupCoverage& version) {
    for (const ExtensionLine& line : report.extensions) {
        if (std::strcmp(line.label, ImagingSubset) == 0 && line.listed) return 0;
    }
    unsigned missing = 0;
    for (unsigned entry : RegistryEntries(ImagingSubset)) {
        for (const EntryGroup& run : version.runs) {
            missing += entry >= run.first && entry < run.first + run.count && !report.resolved[entry];
        }
    }
    return missing;
}

void PrintVersions(const CompleteReport& report) {
    const int width = WidestGroup(report.groups, true);
    unsigned versions = 0;
    unsigned complete = 0;
    unsigned imaging_missing = 0;
    std::printf("\nOpenGL versions%s (%s)\n", report.subject, report.source.c_str());
    for (const GroupCoverage& group : report.groups) {
        if (group.kind != GroupKind::Version) continue;
        ++versions;
        std::printf("  %-*s  %4u of %4u", width, group.label, group.resolved, group.count);
        const unsigned imaging = std::strcmp(group.label, ImagingVersion) == 0 ? MissingImagingEntries(report, group) : 0;
        if (imaging > 0) {
            imaging_missing = imaging;
            std::printf("  (the other %u: %s's)", imaging, ImagingSubset);
        }
        std::printf("\n");
        complete += group.resolved + imaging == group.count;
    }
    std::printf("%u of %u versions fully resolved", complete, versions);
    if (imaging_missing > 0) std::printf(" (%s without the imaging subset)", ImagingVersion);
    std::printf("\n");
    if (imaging_missing > 0) {
        std::printf("The other %u of %s are the imaging subset, which docs/functions46.md\n"
                    "lists with its core functions: optional in OpenGL 1.2 to 3.0, a driver has\n"
                    "them only where it lists %s, as this one does not.\n",
                    imaging_missing, ImagingVersion, ImagingSubset);
    }
}

// The driver's lists against the registry, GL and WGL.
void PrintListing(const std::vector<ExtensionLine>& extensions, const DriverLists& lists) {
    std::set<std::string> registry;
    for (const ExtensionLine& line : extensions) registry.insert(line.label);
    std::printf("\nExtensions listed by the driver\n");
    const auto sentence = [&](GroupKind kind, const char* name, const std::vector<std::string>& listed_names) {
        unsigned known = 0, listed = 0;
        for (const ExtensionLine& line : extensions) {
            if (line.kind != kind) continue;
            ++known;
            listed += line.listed;
        }
        const auto unknown = std::count_if(listed_names.begin(), listed_names.end(),
                                           [&](const std::string& n) { return !registry.count(n); });
        std::printf("  %u of the registry's %u %s extensions are listed\n", listed, known, name);
        std::printf("    (the driver lists %u; %u are not in the registry)\n",
                    static_cast<unsigned>(listed_names.size()), static_cast<unsigned>(unknown));
    };
    sentence(GroupKind::GlExtension, "GL", lists.gl);
    sentence(GroupKind::WglExtension, "WGL", lists.wgl);
}

// How the driver covers the registry's extensions, GL and WGL side by side.
void PrintExtensionSummary(const CompleteReport& report) {
    struct Counts {
        unsigned listed = 0, all = 0, part = 0, none = 0, not_own = 0, unlisted_resolved = 0;
    } gl, wgl;
    for (const ExtensionLine& line : report.extensions) {
        Counts& c = line.kind == GroupKind::GlExtension ? gl : wgl;
        if (!line.listed) {
            c.unlisted_resolved += line.has_own && line.own.resolved > 0;
            continue;
        }
        ++c.listed;
        if (!line.has_own) {
            ++c.not_own;
        } else if (line.own.Complete()) {
            ++c.all;
        } else if (line.own.resolved > 0) {
            ++c.part;
        } else {
            ++c.none;
        }
    }
    const auto row = [](const char* what, unsigned Counts::*field, const Counts& a, const Counts& b) {
        std::printf("  %-48s  %5u  %5u\n", what, a.*field, b.*field);
    };
    std::printf("\n%-50s  %5s  %5s\n", (std::string("Extensions") + report.subject).c_str(), "GL", "WGL");
    row("listed by the driver", &Counts::listed, gl, wgl);
    row("  with functions of their own, all resolved", &Counts::all, gl, wgl);
    row("  with functions of their own, part resolved", &Counts::part, gl, wgl);
    row("  with functions of their own, none resolved", &Counts::none, gl, wgl);
    row("  with no functions of their own", &Counts::not_own, gl, wgl);
    row("not listed, with functions of their own resolved", &Counts::unlisted_resolved, gl, wgl);
}

void PrintExtensions(const CompleteReport& report, GroupKind kind, const Options& options) {
    const int width = WidestExtension(report.extensions);
    unsigned registry = 0, listed = 0, shown = 0;
    for (const ExtensionLine& line : report.extensions) {
        if (line.kind != kind) continue;
        ++registry;
        listed += line.listed;
        shown += Shown(line.label, line.listed, options);
    }
    std::printf("\n%s extensions%s: %u of %u listed by the driver", kind == GroupKind::GlExtension ? "GL" : "WGL",
                report.subject, listed, registry);
    if (Filtered(options)) std::printf(", %u shown", shown);
    std::printf("\n");
    for (const ExtensionLine& line : report.extensions) {
        if (line.kind != kind || !Shown(line.label, line.listed, options)) continue;
        char count[16];
        if (line.has_own) std::snprintf(count, sizeof count, "%4u of %4u", line.own.resolved, line.own.count);
        std::printf("  %-*s  %-10s  %s\n", width, line.label, line.listed ? "listed" : "not listed",
                    line.has_own ? count : line.elsewhere.c_str());
    }
}

// The names the driver lists that the registry does not know, in its order.
void PrintUnknownListed(const std::vector<ExtensionLine>& extensions, const DriverLists& lists,
                        const Options& options) {
    std::set<std::string> registry;
    for (const ExtensionLine& line : extensions) registry.insert(line.label);
    std::vector<const std::string*> unknown, shown;
    for (const std::vector<std::string>* names : {&lists.gl, &lists.wgl}) {
        for (const std::string& name : *names) {
            if (registry.count(name)) continue;
            unknown.push_back(&name);
            if (Matches(name.c_str(), options)) shown.push_back(&name);
        }
    }
    std::printf("\nListed by the driver, not in the registry: %u", static_cast<unsigned>(unknown.size()));
    if (!options.match.empty()) std::printf(", %u shown", static_cast<unsigned>(shown.size()));
    std::printf("\n");
    for (const std::string* name : shown) std::printf("  %s\n", Readable(name->c_str()).c_str());
}

// Each missing entry under its group, in table order, for the groups shown.
void PrintMissing(const char* heading, const char* const* names, const std::vector<GroupCoverage>& groups,
                  const std::vector<bool>& resolved, const std::vector<bool>& shown) {
    std::printf("\n%s: %u\n", heading, static_cast<unsigned>(resolved.size()) - CountTrue(resolved));
    for (unsigned g = 0; g < groups.size(); ++g) {
        const GroupCoverage& group = groups[g];
        if (group.Complete() || !shown[g]) continue;
        std::printf("  %s\n", group.label);
        for (const EntryGroup& run : group.runs) {
            for (unsigned i = run.first; i < run.first + run.count; ++i) {
                if (!resolved[i]) std::printf("    %s\n", names[i]);
            }
        }
    }
}

SeedReport ReportSeedLibrary(const Library& library) {
    SeedReport report;
    // Asked first: the first flag runs the lookup pass the rest reports on.
    for (unsigned i = 0; i < FlagCount; ++i) {
        report.present[i] = library.flags[i]();
        report.present_count += report.present[i];
    }
    report.resolved = ResolvedEntries(library, report.source);
    report.resolved_count = CountTrue(report.resolved);
    report.groups = TableCoverage(SeedTable, report.resolved);
    report.last_error = Readable(library.error_text());
    return report;
}

CompleteReport ReportCompleteTable(const Library& library, const DriverLists& lists) {
    CompleteReport report;
    report.subject = library.Loaded() ? " in Brisel46.dll" : "";
    // The first query under this context runs the library's lookup pass.
    if (library.Loaded()) library.query("GL_ARB_multitexture");
    report.resolved = ResolvedEntries(library, report.source);
    report.resolved_count = CountTrue(report.resolved);
    report.groups = TableCoverage(CompleteTable, report.resolved);
    if (library.Loaded()) {
        report.extensions = ExtensionLines(report.groups, [&](const char* label) { return library.query(label); });
        report.last_error = Readable(library.error_text());
    } else {
        report.extensions = ExtensionLines(report.groups, [&](const char* label) { return lists.Holds(label); });
    }
    return report;
}

// Without Brisel46.dll the registry's extensions are still reported as
// listed or not, by the driver's own lists.
std::vector<ExtensionLine> ListingWithoutTable(const DriverLists& lists) {
    return ExtensionLines({}, [&](const char* label) { return lists.Holds(label); });
}

void PrintReport(const Options& options, const Library& seed_library, const Library& complete_library,
                 const ContextOrigin& origin) {
    const bool seed_loaded = seed_library.Loaded();
    const bool complete_loaded = complete_library.Loaded();
    // Without Brisel46.dll but with Brisel.dll the complete table is not
    // reported: Brisel.dll's own table is. With neither, the driver is asked.
    const bool complete_table = complete_loaded || !seed_loaded;

    const SeedReport seed = seed_loaded ? ReportSeedLibrary(seed_library) : SeedReport{};
    const ContextKind kind = CurrentContextKind();
    const DriverLists lists = ReadDriverLists(kind);
    const CompleteReport complete = complete_table ? ReportCompleteTable(complete_library, lists) : CompleteReport{};
    const std::vector<ExtensionLine> listing = complete_table ? complete.extensions : ListingWithoutTable(lists);

    const Library& strings = seed_loaded ? seed_library : complete_library;
    const auto driver_string = [&](TextFn library_string, GLenum token) {
        return Readable(strings.Loaded() ? library_string() : DriverString(token));
    };

    std::printf("Brisel %s, %d-bit\n", BRISEL_VERSION, static_cast<int>(sizeof(void*) * 8));
    std::printf("Counts by group follow docs/functions.md and docs/functions46.md: each\n"
                "function counts once, under the group those pages list it under.\n\n");
    std::printf("Driver\n");
    std::printf("  Vendor    %s\n", driver_string(strings.vendor, GL_VENDOR).c_str());
    std::printf("  Renderer  %s\n", driver_string(strings.renderer, GL_RENDERER).c_str());
    std::printf("  Version   %s\n", driver_string(strings.version, GL_VERSION).c_str());
    std::printf("  Context   %s\n", kind.text.c_str());
    std::printf("  Made by   %s\n", origin.made_by.c_str());
    if (!origin.refused.empty()) std::printf("            %s\n", origin.refused.c_str());

    std::printf("\nLibraries\n");
    if (seed_loaded) {
        std::printf("  Brisel.dll    %4u of %4u entry points resolved\n", seed.resolved_count, SeedTable.count);
    } else {
        std::printf("  Brisel.dll    %s\n", seed_library.absence.c_str());
    }
    if (complete_loaded) {
        std::printf("  Brisel46.dll  %4u of %4u entry points resolved\n", complete.resolved_count,
                    CompleteTable.count);
    } else {
        std::printf("  Brisel46.dll  %s\n", complete_library.absence.c_str());
    }
    if (!seed_loaded && !complete_loaded) {
        std::printf("Neither library is loaded: what follows is asked of the driver itself.\n");
    }

    // The first stop from "a black window": which GL call failed, and why.
    char debug[64] = "";
    const DWORD debug_length = GetEnvironmentVariableA("BRISEL_DEBUG", debug, sizeof debug);
    const bool checking = debug_length > 0 && debug_length < sizeof debug && std::strstr(debug, "gl") != nullptr;
    std::printf("\nGL error checking\n");
    if (checking) {
        std::printf("  on (BRISEL_DEBUG=%s): each GL error a call raises is named\n", debug);
    } else {
        std::printf("  off: BRISEL_DEBUG=gl names each GL error at the call that raised it\n");
    }

    PrintListing(listing, lists);
    if (complete_table) {
        PrintVersions(complete);
        PrintExtensionSummary(complete);
    }

    // Both libraries export the flags: Brisel.dll's answers where it is
    // loaded, else Brisel46.dll's, asked after its report's first query.
    if (seed_loaded || complete_loaded) {
        bool present[FlagCount] = {};
        unsigned present_count = 0;
        for (unsigned i = 0; i < FlagCount; ++i) {
            present[i] = seed_loaded ? seed.present[i] : complete_library.flags[i]();
            present_count += present[i];
        }
        std::printf("\nPresence flags (%s.dll): %u of %u present\n", seed_loaded ? seed_library.name : complete_library.name,
                    present_count, FlagCount);
        const int flag_width = WidestFlag();
        for (unsigned i = 0; i < FlagCount; ++i) {
            std::printf("  %-*s  %s\n", flag_width, FlagNames[i], present[i] ? "yes" : "no");
        }
    }
    if (seed_loaded) {
        PrintTableGroups(seed);
        std::printf("\nLast error of Brisel.dll (glGetErrorX)\n  %s\n", seed.last_error.c_str());
    }

    if (complete_table) {
        PrintExtensions(complete, GroupKind::GlExtension, options);
        PrintExtensions(complete, GroupKind::WglExtension, options);
    }
    PrintUnknownListed(listing, lists, options);
    if (complete_loaded) {
        std::printf("\nLast error of Brisel46.dll (glGetErrorX)\n  %s\n", complete.last_error.c_str());
    }

    if (!options.list_missing) return;
    if (seed_loaded) {
        PrintMissing("Missing entry points", SeedTable.names, seed.groups, seed.resolved,
                     std::vector<bool>(seed.groups.size(), true));
    }
    if (complete_table) {
        std::vector<bool> shown;
        for (const GroupCoverage& group : complete.groups) {
            shown.push_back(Shown(group.label, GroupListed(complete, group), options));
        }
        PrintMissing(complete_loaded ? "Missing entry points of Brisel46.dll, by version and extension"
                                     : "Missing entry points of Brisel46.dll's table, by version and extension",
                     CompleteTable.names, complete.groups, complete.resolved, shown);
    }
}

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "/?") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The same bytes on a console, in a file and through a pipe under Wine:
    // no carriage returns added to the newlines.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--core") == 0) {
            options.core = true;
        } else if (std::strcmp(argv[i], "--missing") == 0) {
            options.list_missing = true;
        } else if (std::strcmp(argv[i], "--listed") == 0) {
            options.listed_only = true;
        } else if (std::strcmp(argv[i], "--match") == 0 && i + 1 < argc && argv[i + 1][0]) {
            options.match = Lower(argv[++i]);
        } else if (IsHelp(argv[i])) {
            std::fputs(Usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : ExitWriteFailure;
        } else if (std::strcmp(argv[i], "--match") == 0) {
            std::fprintf(stderr, "brisel-info: '--match' needs a text to look for\n%s", Usage);
            return ExitUsage;
        } else {
            std::fprintf(stderr, "brisel-info: unknown option '%s'\n%s", argv[i], Usage);
            return ExitUsage;
        }
    }

    const std::wstring folder = ProgramFolder();
    Library seed_library(L"Brisel.dll", "Brisel", SeedTable, CompleteTable.names[SeedTable.count]);
    Library complete_library(L"Brisel46.dll", "Brisel46", CompleteTable, nullptr);
    LoadBeside(seed_library, folder);
    LoadBeside(complete_library, folder);

    HiddenContext gl;
    ContextOrigin origin;
    const std::string failure = options.core ? MakeCoreContext(gl, complete_library, origin) : MakeLegacyContext(gl);
    if (!failure.empty()) {
        std::fprintf(stderr, "brisel-info: %s\n", failure.c_str());
        return ExitContextFailure;
    }
    PrintReport(options, seed_library, complete_library, origin);
    if (std::fflush(stdout) != 0) return ExitWriteFailure;
    return seed_library.Loaded() || complete_library.Loaded() ? 0 : ExitNoLibrary;
}
