// brisel-info: what Brisel finds on this machine's OpenGL driver. It makes a
// hidden window and a context of its own, asks the presence flags (the first
// one runs the library's lookup pass) and reports the driver strings, the
// flags, the entry points resolved per table group and the last failure.
//
// It reports the complete library too: Brisel46.dll, loaded from beside the
// program when it is there, with the entry points resolved per OpenGL
// version and per GL and WGL extension of the registry, and whether the
// driver lists each extension. A summary comes first, the details after.
//
//   brisel-info [--missing] [--listed] [--match TEXT] [--help]
#include <algorithm>
#include <cctype>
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

// A library's table: its entry names in table order and its groups, in
// table order too.
struct Table {
    const char* const* names;
    unsigned count;
    const EntryGroup* groups;
    unsigned group_count;
};

namespace seed {
const EntryGroup Groups[] = {
#define ENTRY_GROUP(label, first, count) {label, first, count},
#include "generated/brisel/entry_groups.inc"
#undef ENTRY_GROUP
};
const char* const Names[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "generated/brisel/entry_points.inc"
#undef ENTRY_POINT
};
}  // namespace seed

namespace complete {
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

const Table SeedTable = {seed::Names, CountOf(seed::Names), seed::Groups, CountOf(seed::Groups)};
// Reported by the registry's groups, which a coverage report is about.
const Table CompleteTable = {complete::Names, CountOf(complete::Names), nullptr, 0};

const wchar_t CompleteLibraryFile[] = L"Brisel46.dll";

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
    "Usage: brisel-info [--missing] [--listed] [--match TEXT] [--help]\n"
    "Reports what Brisel finds on this machine's OpenGL driver: the driver\n"
    "strings, the presence flags, the entry points resolved in each table group\n"
    "and the last failed lookup. It makes a hidden window and context itself.\n"
    "With Brisel46.dll beside it, it reports the complete library too: the entry\n"
    "points resolved per OpenGL version and per GL and WGL extension, and\n"
    "whether the driver lists each extension.\n"
    "\n"
    "  --missing     also list every entry point the driver does not offer\n"
    "  --listed      of the extensions, show only those the driver lists\n"
    "  --match TEXT  of the extensions, show only those whose name holds TEXT\n"
    "                (in any case)\n"
    "  --help        show this help and exit\n";

struct Options {
    bool list_missing = false;
    bool listed_only = false;
    std::string match;  // lower case; empty matches every name
};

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

// The library's slot of every entry of its table, in table order, or none if
// they cannot be found.
LibrarySlots FindLibrarySlots(HMODULE library, const Table& table) {
    ModuleImage image;
    if (!library || !ReadModuleImage(library, image)) return {};
    LibrarySlots found{{}, image};
    for (unsigned i = 0; i < table.count; ++i) {
        const auto forwarder = reinterpret_cast<const unsigned char*>(GetProcAddress(library, table.names[i]));
        const void* const* slot = forwarder ? FindSlotJump(image, forwarder) : nullptr;
        if (!slot || (i > 0 && slot != found.slots[0] + i)) return {};
        found.slots.push_back(slot);
    }
    return found;
}

// Whether each entry of a library's table is resolved, and a phrase saying
// how that was learnt. `name` is the library's, as in "Brisel's slots".
std::vector<bool> ResolvedEntries(HMODULE library, const char* name, const Table& table, std::string& source) {
    std::vector<bool> resolved(table.count);
    const LibrarySlots slots = FindLibrarySlots(library, table);
    if (!slots.slots.empty()) {
        source = std::string("read from ") + name + "'s slots";
        for (unsigned i = 0; i < table.count; ++i) resolved[i] = slots.Filled(i);
    } else {
        source = std::string("asked of the driver; ") + name + "'s slots could not be located";
        for (unsigned i = 0; i < table.count; ++i) resolved[i] = LookUpDriverProc(table.names[i]) != nullptr;
    }
    return resolved;
}

HMODULE SeedLibrary() {
    HMODULE library = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&glExtensionSupported), &library);
    return library;
}

// ---------------------------------------------------------------------------
// The complete library
//
// Brisel.dll and Brisel46.dll export the same utilities under the same names,
// so one program cannot link both: the complete library is loaded by name,
// from this program's own folder, where an application ships it too.

using QueryFn = decltype(&glExtensionSupported);
using ErrorTextFn = decltype(&glGetErrorX);

struct CompleteLibrary {
    HMODULE module = nullptr;
    QueryFn query = nullptr;
    ErrorTextFn error_text = nullptr;

    CompleteLibrary() = default;
    CompleteLibrary(const CompleteLibrary&) = delete;
    CompleteLibrary& operator=(const CompleteLibrary&) = delete;
    ~CompleteLibrary() {
        if (module) FreeLibrary(module);
    }
};

template <class F>
F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads Brisel46.dll from beside this program, or returns the phrase that
// says why it is not there.
std::string LoadCompleteLibrary(CompleteLibrary& library) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return "not looked for: this program's own path is unknown" + WindowsError();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(path.find_last_of(L"\\/") + 1);
    path += CompleteLibraryFile;

    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "not found beside brisel-info.exe";
    library.module = LoadLibraryW(path.c_str());
    if (!library.module) return "beside brisel-info.exe, but not loadable" + WindowsError();
    library.query = Export<QueryFn>(library.module, "glExtensionSupported");
    library.error_text = Export<ErrorTextFn>(library.module, "glGetErrorX");
    // Another table's library, or Brisel.dll under this name, would be
    // misread: it must export every name of this program's table.
    const char* lacking = !library.query ? "glExtensionSupported" : !library.error_text ? "glGetErrorX" : nullptr;
    for (unsigned i = 0; !lacking && i < CompleteTable.count; ++i) {
        if (!GetProcAddress(library.module, CompleteTable.names[i])) lacking = CompleteTable.names[i];
    }
    if (lacking) {
        FreeLibrary(library.module);
        library.module = nullptr;
        return std::string("beside brisel-info.exe, but it lacks ") + lacking;
    }
    return {};
}

enum class GroupKind { Version, GlExtension, WglExtension };

GroupKind KindOf(const char* label) {
    if (std::strncmp(label, "OpenGL ", 7) == 0) return GroupKind::Version;
    if (std::strncmp(label, "WGL_", 4) == 0) return GroupKind::WglExtension;
    return GroupKind::GlExtension;
}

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

// One registry version or extension as this driver covers it.
struct GroupCoverage {
    const char* label;
    GroupKind kind;
    const std::uint16_t* entries;
    unsigned count;
    unsigned resolved;
    bool listed;  // by the driver; extensions only

    bool Complete() const { return resolved == count; }
};

// Every registry group's coverage; the extensions' listing is the complete
// library's own answer, asked after its lookup pass.
std::vector<GroupCoverage> RegistryCoverage(const std::vector<bool>& resolved, QueryFn query) {
    std::vector<GroupCoverage> groups;
    groups.reserve(CountOf(complete::RegistryLabels));
    const std::uint16_t* row = complete::RegistryRows;
    for (const char* label : complete::RegistryLabels) {
        GroupCoverage group{label, KindOf(label), row + 1, row[0], 0, false};
        row += 1 + group.count;
        for (unsigned i = 0; i < group.count; ++i) group.resolved += resolved[group.entries[i]];
        if (group.kind != GroupKind::Version) group.listed = query(label);
        groups.push_back(group);
    }
    return groups;
}

// What the report says of the complete library.
struct CompleteReport {
    std::string source;
    std::vector<bool> resolved;
    unsigned resolved_count = 0;
    std::vector<GroupCoverage> groups;
    std::string last_error;
};

CompleteReport ReportCompleteLibrary(const CompleteLibrary& library) {
    CompleteReport report;
    // The first query runs the library's lookup pass.
    library.query("GL_ARB_multitexture");
    report.resolved = ResolvedEntries(library.module, "Brisel46", CompleteTable, report.source);
    report.resolved_count = static_cast<unsigned>(std::count(report.resolved.begin(), report.resolved.end(), true));
    report.groups = RegistryCoverage(report.resolved, library.query);
    report.last_error = Readable(library.error_text());
    return report;
}

// ---------------------------------------------------------------------------
// The report

int WidestFlag() {
    std::size_t widest = 0;
    for (const PresenceFlag& flag : PresenceFlags) widest = std::max(widest, std::strlen(flag.extension));
    return static_cast<int>(widest);
}

int WidestGroup(const Table& table) {
    std::size_t widest = 0;
    for (unsigned i = 0; i < table.group_count; ++i) widest = std::max(widest, std::strlen(table.groups[i].label));
    return static_cast<int>(widest);
}

// The widest label of the groups of one kind, or of every extension, so that
// the GL and WGL lists share their columns.
int WidestLabel(const std::vector<GroupCoverage>& groups, bool versions) {
    std::size_t widest = 0;
    for (const GroupCoverage& group : groups) {
        if ((group.kind == GroupKind::Version) == versions) widest = std::max(widest, std::strlen(group.label));
    }
    return static_cast<int>(widest);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether the options let an extension's lines be shown; versions always are.
bool Shown(const GroupCoverage& group, const Options& options) {
    if (group.kind == GroupKind::Version) return true;
    if (options.listed_only && !group.listed) return false;
    return options.match.empty() || Lower(group.label).find(options.match) != std::string::npos;
}

bool Filtered(const Options& options) { return options.listed_only || !options.match.empty(); }

// Brisel.dll's table groups with their resolved counts and the total.
void PrintTableGroups(const Table& table, const std::vector<bool>& resolved, const std::string& source) {
    const int width = WidestGroup(table);
    unsigned resolved_count = 0;
    std::printf("\nEntry points by group (%s)\n", source.c_str());
    for (unsigned g = 0; g < table.group_count; ++g) {
        const EntryGroup& group = table.groups[g];
        unsigned found = 0;
        for (unsigned i = group.first; i < group.first + group.count; ++i) found += resolved[i];
        resolved_count += found;
        std::printf("  %-*s  %4u of %4u\n", width, group.label, found, group.count);
    }
    std::printf("%u of %u entry points resolved\n", resolved_count, table.count);
}

void PrintVersions(const CompleteReport& report) {
    const int width = WidestLabel(report.groups, true);
    unsigned versions = 0;
    unsigned complete = 0;
    std::printf("\nOpenGL versions in Brisel46.dll (%s)\n", report.source.c_str());
    for (const GroupCoverage& group : report.groups) {
        if (group.kind != GroupKind::Version) continue;
        ++versions;
        complete += group.Complete();
        std::printf("  %-*s  %4u of %4u\n", width, group.label, group.resolved, group.count);
    }
    std::printf("%u of %u versions fully resolved\n", complete, versions);
}

// How the driver covers the registry's extensions, GL and WGL side by side.
void PrintExtensionSummary(const CompleteReport& report) {
    struct Counts {
        unsigned registry = 0, listed = 0, all = 0, part = 0, none = 0, no_entries = 0, unlisted_resolved = 0;
    } gl, wgl;
    for (const GroupCoverage& group : report.groups) {
        if (group.kind == GroupKind::Version) continue;
        Counts& c = group.kind == GroupKind::GlExtension ? gl : wgl;
        ++c.registry;
        if (!group.listed) {
            c.unlisted_resolved += group.resolved > 0;
        } else if (group.count == 0) {
            ++c.no_entries;
        } else if (group.Complete()) {
            ++c.all;
        } else if (group.resolved > 0) {
            ++c.part;
        } else {
            ++c.none;
        }
        c.listed += group.listed;
    }
    const auto row = [](const char* what, unsigned Counts::*field, const Counts& a, const Counts& b) {
        std::printf("  %-44s  %5u  %5u\n", what, a.*field, b.*field);
    };
    std::printf("\n%-46s  %5s  %5s\n", "Extensions in Brisel46.dll", "GL", "WGL");
    row("in the registry", &Counts::registry, gl, wgl);
    row("listed by the driver", &Counts::listed, gl, wgl);
    row("  with all their entry points resolved", &Counts::all, gl, wgl);
    row("  with part of their entry points resolved", &Counts::part, gl, wgl);
    row("  with none of their entry points resolved", &Counts::none, gl, wgl);
    row("  with no entry points", &Counts::no_entries, gl, wgl);
    row("not listed, with entry points resolved", &Counts::unlisted_resolved, gl, wgl);
}

void PrintExtensions(const CompleteReport& report, GroupKind kind, const Options& options) {
    const int width = WidestLabel(report.groups, false);
    unsigned registry = 0, listed = 0, shown = 0;
    for (const GroupCoverage& group : report.groups) {
        if (group.kind != kind) continue;
        ++registry;
        listed += group.listed;
        shown += Shown(group, options);
    }
    std::printf("\n%s extensions in Brisel46.dll: %u of %u listed by the driver",
                kind == GroupKind::GlExtension ? "GL" : "WGL", listed, registry);
    if (Filtered(options)) std::printf(", %u shown", shown);
    std::printf("\n");
    for (const GroupCoverage& group : report.groups) {
        if (group.kind != kind || !Shown(group, options)) continue;
        std::printf("  %-*s  %-10s  %4u of %4u\n", width, group.label, group.listed ? "listed" : "not listed",
                    group.resolved, group.count);
    }
}

// Each missing entry under every version and extension that requires it.
void PrintCompleteMissing(const CompleteReport& report, const Options& options) {
    std::printf("\nMissing entry points of Brisel46.dll: %u, by version and extension\n",
                CompleteTable.count - report.resolved_count);
    for (const GroupCoverage& group : report.groups) {
        if (group.Complete() || !Shown(group, options)) continue;
        std::printf("  %s\n", group.label);
        for (unsigned i = 0; i < group.count; ++i) {
            if (!report.resolved[group.entries[i]]) std::printf("    %s\n", CompleteTable.names[group.entries[i]]);
        }
    }
}

void PrintReport(const Options& options, const CompleteLibrary& complete_library, const std::string& absence) {
    // Asked first: the first flag runs the lookup pass the rest reports on.
    bool present[CountOf(PresenceFlags)];
    unsigned present_count = 0;
    for (unsigned i = 0; i < CountOf(PresenceFlags); ++i) {
        present[i] = PresenceFlags[i].ask();
        present_count += present[i];
    }
    std::string seed_source;
    const std::vector<bool> seed_resolved = ResolvedEntries(SeedLibrary(), "Brisel", SeedTable, seed_source);
    const auto seed_resolved_count =
        static_cast<unsigned>(std::count(seed_resolved.begin(), seed_resolved.end(), true));
    const std::string seed_error = Readable(glGetErrorX());
    const bool complete = complete_library.module != nullptr;
    const CompleteReport report = complete ? ReportCompleteLibrary(complete_library) : CompleteReport{};

    std::printf("Brisel %s, %d-bit\n\n", BRISEL_VERSION, static_cast<int>(sizeof(void*) * 8));
    std::printf("Driver\n");
    std::printf("  Vendor    %s\n", Readable(glVendor()).c_str());
    std::printf("  Renderer  %s\n", Readable(glRenderer()).c_str());
    std::printf("  Version   %s\n\n", Readable(glVersion()).c_str());

    std::printf("Libraries\n");
    std::printf("  Brisel.dll    %4u of %4u entry points resolved\n", seed_resolved_count, SeedTable.count);
    if (complete) {
        std::printf("  Brisel46.dll  %4u of %4u entry points resolved\n", report.resolved_count,
                    CompleteTable.count);
        PrintVersions(report);
        PrintExtensionSummary(report);
    } else {
        std::printf("  Brisel46.dll  %s\n", absence.c_str());
    }

    std::printf("\nPresence flags: %u of %u present\n", present_count, CountOf(PresenceFlags));
    const int flag_width = WidestFlag();
    for (unsigned i = 0; i < CountOf(PresenceFlags); ++i) {
        std::printf("  %-*s  %s\n", flag_width, PresenceFlags[i].extension, present[i] ? "yes" : "no");
    }
    PrintTableGroups(SeedTable, seed_resolved, seed_source);
    std::printf("\nLast error of Brisel.dll (glGetErrorX)\n  %s\n", seed_error.c_str());

    if (complete) {
        PrintExtensions(report, GroupKind::GlExtension, options);
        PrintExtensions(report, GroupKind::WglExtension, options);
        std::printf("\nLast error of Brisel46.dll (glGetErrorX)\n  %s\n", report.last_error.c_str());
    }

    if (!options.list_missing) return;
    std::printf("\nMissing entry points: %u\n", SeedTable.count - seed_resolved_count);
    for (unsigned g = 0; g < SeedTable.group_count; ++g) {
        const EntryGroup& group = SeedTable.groups[g];
        bool heading = false;
        for (unsigned i = group.first; i < group.first + group.count; ++i) {
            if (seed_resolved[i]) continue;
            if (!heading) std::printf("  %s\n", group.label);
            heading = true;
            std::printf("    %s\n", SeedTable.names[i]);
        }
    }
    if (complete) PrintCompleteMissing(report, options);
}

}  // namespace

int main(int argc, char** argv) {
    // The same bytes on a console, in a file and through a pipe under Wine:
    // no carriage returns added to the newlines.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--missing") == 0) {
            options.list_missing = true;
        } else if (std::strcmp(argv[i], "--listed") == 0) {
            options.listed_only = true;
        } else if (std::strcmp(argv[i], "--match") == 0 && i + 1 < argc && argv[i + 1][0]) {
            options.match = Lower(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--match") == 0) {
            std::fprintf(stderr, "brisel-info: '--match' needs a text to look for\n%s", Usage);
            return ExitUsage;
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
    CompleteLibrary complete_library;
    const std::string absence = LoadCompleteLibrary(complete_library);
    PrintReport(options, complete_library, absence);
    return std::fflush(stdout) == 0 ? 0 : ExitWriteFailure;
}
