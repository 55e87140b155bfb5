#!/usr/bin/env python3
"""The generator's rules: a list or header that breaks the table's rules must
stop it, not produce a table that is wrong; the complete table is what the
Khronos registry lists beyond OpenGL 1.1, in the registry's order."""

import functools
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402
import registry as khronos  # noqa: E402


def committed_entries():
    return generate.read_list(os.path.join(generate.HERE, "entry_points.txt"))


class TableRules(unittest.TestCase):
    def assertRefused(self, entries, fragment):
        with self.assertRaises(generate.GenError) as caught:
            generate.check_table(entries)
        self.assertIn(fragment, str(caught.exception))

    def test_committed_list_passes(self):
        generate.check_table(committed_entries())

    def test_broken_lists_are_refused(self):
        good = committed_entries()
        cases = {
            "one name short": (good[:-1], "1085 names"),
            "duplicate": (good[:-1] + [good[0]], "duplicate name glBlendColor"),
            "lower case after gl": (good[:-1] + [("GL_X", "glstringMarker")], "malformed"),
            "underscore": (good[:-1] + [("GL_X", "glString_Marker")], "malformed"),
            "too short": (good[:-1] + [("GL_X", "glAbcde")], "malformed"),
            "too long": (good[:-1] + [("GL_X", "gl" + "A" * 55)], "malformed"),
            "extension among core names": ([good[300]] + good[1:300] + [good[0]] + good[301:], "core names"),
            "name before any group": ([(None, good[0][1])] + good[1:], "before the first"),
        }
        for label, (entries, fragment) in cases.items():
            with self.subTest(label):
                self.assertRefused(entries, fragment)


class Prototypes(unittest.TestCase):
    def test_missing_prototype_is_refused(self):
        entries = committed_entries()
        protos = generate.read_prototypes(generate.find_glext(None))
        del protos["glDepthBoundsEXT"]
        with self.assertRaises(generate.GenError) as caught:
            generate.build(entries, protos, ["GL_ARB_imaging"])
        self.assertIn("glDepthBoundsEXT", str(caught.exception))

    def test_type_of_unknown_size_is_refused(self):
        params = generate.split_params("GLenum target, GLprobe64 value")
        with self.assertRaises(generate.GenError):
            generate.units_of("glProbe", params)

    def test_parameter_forms(self):
        cases = {
            "void": [],
            "const GLfloat *m": [("const GLfloat *", "m")],
            "GLsizei n, const GLuint *ids": [("GLsizei", "n"), ("const GLuint *", "ids")],
            "const GLvoid* *pointer": [("const GLvoid* *", "pointer")],
            "GLfloat v[4]": [("GLfloat *", "v")],
        }
        for text, expected in cases.items():
            with self.subTest(text):
                self.assertEqual(generate.split_params(text), expected)

    def test_doubles_take_two_units_pointers_one(self):
        params = generate.split_params("GLuint index, GLdouble x, GLclampd y, const GLdouble *v")
        self.assertEqual(generate.units_of("glProbe", params), 6)



# --- The complete table -----------------------------------------------------

ENTRY_ROW = re.compile(r"^ENTRY_POINT\(.*?, (\w+), \(", re.M)
REGISTRY_ROW = re.compile(r'^REGISTRY_GROUP\("([^"]+)", (\d+)((?:, \d+)*)\)$', re.M)


def parse_list(text):
    """[(group, name)] of a text in the format of gen/entry_points.txt."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "list.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return generate.read_list(path)


def table_of(files):
    return ENTRY_ROW.findall(files["src/generated/brisel46/entry_points.inc"])


def registry_groups_of(files):
    """[(label, count, [entry index])] of registry_groups.inc."""
    return [(label, int(count), [int(i) for i in re.findall(r"\d+", indices)])
            for label, count, indices in REGISTRY_ROW.findall(files["src/generated/brisel46/registry_groups.inc"])]


def fallback_section(files):
    """The type definitions of brisel46_prototypes.inc, from its first #if to
    the declarations, then those of brisel46_wgl_prototypes.inc."""
    text = files["include/brisel46_prototypes.inc"]
    gl = text[text.index("#if"):text.index("\n/* The ")]
    text = files["include/brisel46_wgl_prototypes.inc"]
    start = text.index("may not define. */\n") + len("may not define. */\n")
    return gl + text[start:text.index("\n/* The ")]


FLAGS = ["GL_ARB_imaging"]


@functools.lru_cache(maxsize=None)
def real_build():
    reg = khronos.Registry(os.path.join(khronos.DEFAULT_DIR, "gl.xml"), os.path.join(khronos.DEFAULT_DIR, "wgl.xml"))
    blocks = []
    for header in ("glext.h", "wglext.h"):
        blocks += khronos.header_type_blocks(os.path.join(khronos.DEFAULT_HEADERS, header))
    files = generate.build(committed_entries(), generate.read_prototypes(generate.find_glext(None)), FLAGS, reg, blocks)
    return reg, files


class CompleteTableFromTheRegistry(unittest.TestCase):
    """Debian 12's gl.xml and wgl.xml, as the committed sources are made."""

    @classmethod
    def setUpClass(cls):
        cls.reg, cls.files = real_build()
        cls.table = table_of(cls.files)
        cls.seed = [n for _, n in committed_entries()]
        cls.additions = parse_list(cls.files["gen/complete_entry_points.txt"])
        cls.order = [g.label for g in cls.reg.groups()]
        cls.requires = {g.label: set(g.commands) for g in cls.reg.groups()}

    def test_seed_entries_come_first_in_their_order_then_the_additions(self):
        self.assertEqual(self.table[:len(self.seed)], self.seed)
        self.assertEqual(self.table[len(self.seed):], [n for _, n in self.additions])

    def test_2636_gl_functions_then_119_wgl_ones(self):
        gl = [n for n in self.table if n.startswith("gl")]
        wgl = [n for n in self.table if n.startswith("wgl")]
        self.assertEqual((len(gl), len(wgl), len(self.table)), (2636, 119, 2755))
        self.assertEqual(self.table[:len(gl)], gl)

    def test_opengl32s_own_functions_stay_out(self):
        own = self.reg.opengl32_exports()
        self.assertEqual(set(self.table) & own, set())
        cases = {
            "OpenGL 1.0": "glBegin",
            "OpenGL 1.1": "glBindTexture",
            "OpenGL 1.1, required again by GL_KHR_debug and OpenGL 4.3": "glGetPointerv",
            "WGL 1.0": "wglGetProcAddress",
            "WGL 1.0, with a WGL_ARB_extensions_string neighbour": "wglMakeCurrent",
        }
        for label, name in cases.items():
            with self.subTest(label):
                self.assertIn(name, own)
                self.assertNotIn(name, self.table)
        self.assertIn("glGetPointerv", self.requires["GL_KHR_debug"])

    def test_every_other_command_once_under_the_first_group_that_requires_it(self):
        beyond = set().union(*self.requires.values()) - self.reg.opengl32_exports()
        self.assertEqual(len(self.table), len(set(self.table)), "a name twice")
        self.assertEqual(set(self.table), beyond)
        for group, name in self.additions:
            position = self.order.index(group)
            self.assertIn(name, self.requires[group])
            earlier = [g for g in self.order[:position] if name in self.requires[g]]
            self.assertEqual(earlier, [], "%s is listed under %s" % (name, group))

    def test_groups_follow_the_versions_then_the_registry_order(self):
        labels = []
        for group, _ in self.additions:
            if not labels or labels[-1] != group:
                labels.append(group)
        self.assertEqual(len(labels), len(set(labels)), "a group in two places")
        positions = [self.order.index(label) for label in labels]
        self.assertEqual(positions, sorted(positions))
        versions = ["OpenGL %s" % v for v in
                    ("2.1", "3.0", "3.1", "3.2", "3.3", "4.0", "4.1", "4.2", "4.3", "4.4", "4.5", "4.6")]
        self.assertEqual(labels[:len(versions)], versions)
        kinds = [0 if l.startswith("OpenGL ") else 1 if l.startswith("GL_") else 2 for l in labels]
        self.assertEqual(kinds, sorted(kinds))
        self.assertEqual(kinds[-1], 2)

    def test_well_known_functions_land_in_their_first_group(self):
        cases = {
            "glUniformMatrix2x3fv": "OpenGL 2.1",
            "glGenVertexArrays": "OpenGL 3.0",          # also GL_ARB_vertex_array_object
            "glGetStringi": "OpenGL 3.0",
            "glDebugMessageCallback": "OpenGL 4.3",     # also GL_KHR_debug
            "glCreateBuffers": "OpenGL 4.5",            # also GL_ARB_direct_state_access
            "glSpecializeShader": "OpenGL 4.6",
            "glDebugMessageCallbackARB": "GL_ARB_debug_output",
            "glGetTextureHandleARB": "GL_ARB_bindless_texture",
            "glGetPathLengthNV": "GL_NV_path_rendering",
            "wglGetExtensionsStringARB": "WGL_ARB_extensions_string",
            "wglCreateContextAttribsARB": "WGL_ARB_create_context",
            "wglChoosePixelFormatARB": "WGL_ARB_pixel_format",
            "wglSwapIntervalEXT": "WGL_EXT_swap_control",
        }
        groups = dict((name, group) for group, name in self.additions)
        for name, group in cases.items():
            with self.subTest(name):
                self.assertEqual(groups.get(name), group)

    def test_registry_groups_list_every_table_entry_each_group_requires(self):
        listed = registry_groups_of(self.files)
        self.assertEqual([label for label, _, _ in listed], self.order)
        in_table = set(self.table)
        for (label, count, indices), group in zip(listed, self.reg.groups()):
            with self.subTest(label):
                names = [self.table[i] for i in indices]
                self.assertEqual(count, len(indices))
                self.assertEqual(len(names), len(set(names)), "an entry listed twice")
                self.assertEqual(set(names), set(group.commands) & in_table)
        counts = {label: count for label, count, _ in listed}
        # OpenGL 4.1 names glProgramParameteri in two of its lists; GL_KHR_debug
        # also requires glGetPointerv, which is opengl32.dll's.
        self.assertEqual({label: counts[label] for label in ("OpenGL 1.2", "OpenGL 3.3", "OpenGL 4.1", "GL_KHR_debug")},
                         {"OpenGL 1.2": 4, "OpenGL 3.3": 58, "OpenGL 4.1": 88, "GL_KHR_debug": 10})

    def test_core_profile_removals_are_the_registrys_in_table_order(self):
        rows = re.findall(r"^REMOVED_FROM_CORE_PROFILE\((\w+), (\d+)\)$",
                          self.files["src/generated/brisel46/core_profile_removals.inc"], re.M)
        self.assertEqual([self.table[int(i)] for _, i in rows], [n for n, _ in rows])
        self.assertEqual([int(i) for _, i in rows], sorted(int(i) for _, i in rows))
        self.assertEqual({n for n, _ in rows}, set(self.reg.core_removed) & set(self.table))
        names = {n for n, _ in rows}
        for kept in ("glMultiTexCoord1dARB", "glActiveTexture", "glCreateProgram", "glBlendColor"):
            self.assertNotIn(kept, names)
        for removed in ("glMultiTexCoord1d", "glClientActiveTexture", "glWindowPos2d", "glFogCoordf",
                        "glSecondaryColor3f", "glLoadTransposeMatrixf"):
            self.assertIn(removed, names)
        self.assertEqual(len(rows), 75)

    def test_fallback_types_stand_under_the_guard_of_the_header_block_that_defines_them(self):
        section = fallback_section(self.files)
        blocks = re.findall(r"^#if (defined\(_WIN32\) && )?!defined\((\w+)\)\n(.*?)^#endif\n", section, re.M | re.S)
        self.assertEqual(section.count("#if"), len(blocks))
        guard_of = {}
        for windows_only, guard, body in blocks:
            with self.subTest(guard):
                header = "wglext.h" if guard.startswith("WGL_") else "glext.h"
                self.assertEqual(bool(windows_only), header == "wglext.h")
                with open(os.path.join(khronos.DEFAULT_HEADERS, header), encoding="latin-1") as f:
                    text = f.read()
                start = text.index("#ifndef %s\n#define %s 1\n" % (guard, guard))
                block = text[start:text.index("#endif /* %s */" % guard, start)]
                for line in body.splitlines():
                    self.assertIn(line + "\n", block)
                for name in re.findall(r"\*\s*(\w+)\)\(|(\w+);$|DECLARE_HANDLE\((\w+)\)", body, re.M):
                    guard_of.setdefault("".join(name), guard)
        for name, guard in {"GLsync": "GL_VERSION_3_2", "GLuint64": "GL_VERSION_3_2", "GLDEBUGPROC": "GL_VERSION_4_3",
                            "GLuint64EXT": "GL_ARB_bindless_texture", "HPBUFFERARB": "WGL_ARB_pbuffer"}.items():
            with self.subTest(name):
                self.assertEqual(guard_of.get(name), guard)


# A registry of a few made-up commands, one for each rule of the complete
# table; {commands}, {extensions} and {wgl_commands} take more.
FIXTURE_GL = """<registry>
  <commands namespace="GL">
    <command><proto>void <name>glOldProbe</name></proto></command>
    <command><proto>void <name>glOldAgainProbe</name></proto></command>
    <command><proto>void <name>glSeedProbe</name></proto><param><ptype>GLhandleARB</ptype> <name>obj</name></param></command>
    <command><proto>void <name>glCoreProbe</name></proto><param><ptype>GLhandleARB</ptype> <name>obj</name></param></command>
    <command><proto>void <name>glTwiceProbe</name></proto><param><ptype>GLdouble</ptype> <name>x</name></param></command>
    <command><proto><ptype>GLuint64</ptype> <name>glHandleProbe</name></proto><param><ptype>GLuint</ptype> <name>texture</name></param></command>
    <command><proto><ptype>GLsync</ptype> <name>glZetaProbe</name></proto><param>const <ptype>GLfloat</ptype> *<name>v</name></param></command>
    <command><proto><ptype>GLfloat</ptype> <name>glAlphaProbe</name></proto><param><ptype>GLint64</ptype> <name>n</name></param></command>
    <command><proto>void <name>glEsProbe</name></proto></command>
    <command><proto>void <name>glEsListProbe</name></proto></command>
    <command><proto>void <name>glEsVersionProbe</name></proto></command>
    {commands}
  </commands>
  <feature api="gl" name="GL_VERSION_1_0" number="1.0"><require><command name="glOldProbe"/></require></feature>
  <feature api="gl" name="GL_VERSION_1_1" number="1.1"><require><command name="glOldAgainProbe"/></require></feature>
  <feature api="gl" name="GL_VERSION_1_2" number="1.2">
    <require><command name="glSeedProbe"/><command name="glCoreProbe"/></require>
  </feature>
  <feature api="gles2" name="GL_ES_VERSION_2_0" number="2.0"><require><command name="glEsVersionProbe"/></require></feature>
  <feature api="gl" name="GL_VERSION_2_0" number="2.0">
    <require><command name="glTwiceProbe"/></require>
    <require><command name="glTwiceProbe"/><command name="glHandleProbe"/></require>
  </feature>
  <extensions>
    <extension name="GL_EXT_zeta_probe" supported="gl|glcore">
      <require><command name="glCoreProbe"/><command name="glZetaProbe"/><command name="glOldAgainProbe"/></require>
    </extension>
    <extension name="GL_OES_es_probe" supported="gles2"><require><command name="glEsProbe"/></require></extension>
    <extension name="GL_EXT_alpha_probe" supported="gl|gles2">
      <require api="gles2"><command name="glEsListProbe"/></require>
      <require><command name="glAlphaProbe"/></require>
    </extension>
    {extensions}
  </extensions>
</registry>
"""

FIXTURE_WGL = """<registry>
  <commands namespace="WGL">
    <command><proto><ptype>BOOL</ptype> <name>wglMakeCurrent</name></proto><param><ptype>HDC</ptype> <name>hDc</name></param><param><ptype>HGLRC</ptype> <name>newContext</name></param></command>
    <command><proto><ptype>HPBUFFERARB</ptype> <name>wglCreatePbufferProbe</name></proto><param><ptype>HDC</ptype> <name>hDC</name></param><param><ptype>INT64</ptype> <name>target</name></param></command>
    {wgl_commands}
  </commands>
  <feature api="wgl" name="WGL_VERSION_1_0" number="1.0"><require><command name="wglMakeCurrent"/></require></feature>
  <extensions>
    <extension name="WGL_ARB_probe" supported="wgl">
      <require><command name="wglMakeCurrent"/><command name="wglCreatePbufferProbe"/></require>
      {wgl_requires}
    </extension>
  </extensions>
</registry>
"""

# Header blocks as the Khronos headers write them: the additions need the
# first and the last; the seed already has GLhandleARB; nothing needs the rest.
FIXTURE_GLEXT = """#ifndef GL_VERSION_3_2
#define GL_VERSION_3_2 1
typedef struct __GLsync *GLsync;
typedef khronos_uint64_t GLuint64;
typedef khronos_int64_t GLint64;
#define GL_SYNC_FLUSH_COMMANDS_BIT        0x00000001
typedef GLsync (APIENTRYP PFNGLFENCESYNCPROC) (GLenum condition, GLbitfield flags);
#endif /* GL_VERSION_3_2 */

#ifndef GL_ARB_shader_objects
#define GL_ARB_shader_objects 1
typedef unsigned int GLhandleARB;
#endif /* GL_ARB_shader_objects */

#ifndef GL_ARB_unneeded_probe
#define GL_ARB_unneeded_probe 1
typedef int GLunneededProbe;
#endif /* GL_ARB_unneeded_probe */
"""

FIXTURE_WGLEXT = """#ifndef WGL_ARB_pbuffer
#define WGL_ARB_pbuffer 1
DECLARE_HANDLE(HPBUFFERARB);
#define WGL_DRAW_TO_PBUFFER_ARB           0x202D
#endif /* WGL_ARB_pbuffer */
"""


class Fixture:
    """The fixture registry and headers written to a folder, as the generator's
    command line takes them."""

    def __init__(self, commands="", extensions="", wgl_commands="", wgl_requires=""):
        self._folder = tempfile.TemporaryDirectory()
        self.dir = self._folder.name
        texts = {
            "gl.xml": FIXTURE_GL.format(commands=commands, extensions=extensions),
            "wgl.xml": FIXTURE_WGL.format(wgl_commands=wgl_commands, wgl_requires=wgl_requires),
            "glext.h": FIXTURE_GLEXT,
            "wglext.h": FIXTURE_WGLEXT,
        }
        for name, text in texts.items():
            with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
                f.write(text)

    def build(self):
        reg = khronos.Registry(os.path.join(self.dir, "gl.xml"), os.path.join(self.dir, "wgl.xml"))
        blocks = []
        for header in ("glext.h", "wglext.h"):
            blocks += khronos.header_type_blocks(os.path.join(self.dir, header))
        seed = [("OpenGL 1.2", "glSeedProbe")]
        return generate.build(seed, {"glSeedProbe": ("void", "GLhandleARB obj")}, FLAGS, reg, blocks)

    def close(self):
        self._folder.cleanup()


class CompleteTableFromFixtures(unittest.TestCase):
    def setUp(self):
        self.fixture = Fixture()
        self.addCleanup(self.fixture.close)
        self.files = self.fixture.build()

    def test_additions_in_group_order_each_under_its_first_group(self):
        self.assertEqual(parse_list(self.files["gen/complete_entry_points.txt"]), [
            ("OpenGL 1.2", "glCoreProbe"),      # also required by GL_EXT_zeta_probe, later
            ("OpenGL 2.0", "glTwiceProbe"),     # named by two of its lists
            ("OpenGL 2.0", "glHandleProbe"),
            ("GL_EXT_zeta_probe", "glZetaProbe"),
            ("GL_EXT_alpha_probe", "glAlphaProbe"),  # registry order, not the names'
            ("WGL_ARB_probe", "wglCreatePbufferProbe"),
        ])
        self.assertEqual(table_of(self.files)[0], "glSeedProbe")

    def test_names_that_stay_out(self):
        cases = {
            "OpenGL 1.0": "glOldProbe",
            "OpenGL 1.1, required again by an extension": "glOldAgainProbe",
            "an OpenGL ES version": "glEsVersionProbe",
            "an OpenGL ES extension": "glEsProbe",
            "the OpenGL ES list of a GL extension": "glEsListProbe",
            "WGL 1.0, required again by an extension": "wglMakeCurrent",
        }
        table = table_of(self.files)
        for label, name in cases.items():
            with self.subTest(label):
                self.assertNotIn(name, table)

    def test_results_and_argument_sizes_of_the_rows(self):
        rows = re.findall(r"^ENTRY_POINT\((.*?), (\w+), .*, (\d+), (\w+)\)$",
                          self.files["src/generated/brisel46/entry_points.inc"], re.M)
        self.assertEqual({name: (result, int(size), zero) for result, name, size, zero in rows}, {
            "glSeedProbe": ("void", 4, "Word"),
            "glCoreProbe": ("void", 4, "Word"),
            "glTwiceProbe": ("void", 8, "Word"),
            "glHandleProbe": ("GLuint64", 4, "Int64"),
            "glZetaProbe": ("GLsync", 4, "Word"),
            "glAlphaProbe": ("GLfloat", 8, "Float"),
            "wglCreatePbufferProbe": ("HPBUFFERARB", 12, "Word"),
        })

    def test_registry_groups_list_each_required_entry_once(self):
        table = table_of(self.files)
        self.assertEqual([(label, count, [table[i] for i in indices])
                          for label, count, indices in registry_groups_of(self.files)], [
            ("OpenGL 1.2", 2, ["glSeedProbe", "glCoreProbe"]),
            ("OpenGL 2.0", 2, ["glTwiceProbe", "glHandleProbe"]),
            ("GL_EXT_zeta_probe", 2, ["glCoreProbe", "glZetaProbe"]),
            ("GL_EXT_alpha_probe", 1, ["glAlphaProbe"]),
            ("WGL_ARB_probe", 1, ["wglCreatePbufferProbe"]),
        ])

    def test_fallback_types_are_the_needed_blocks_under_their_guards(self):
        self.assertEqual(fallback_section(self.files),
                         "#if !defined(GL_VERSION_3_2)\n"
                         "typedef struct __GLsync *GLsync;\n"
                         "typedef khronos_uint64_t GLuint64;\n"
                         "typedef khronos_int64_t GLint64;\n"
                         "#endif\n"
                         "#if defined(_WIN32) && !defined(WGL_ARB_pbuffer)\n"
                         "DECLARE_HANDLE(HPBUFFERARB);\n"
                         "#endif\n")


GLAD_VARIABLE = re.compile(r"^BRISEL_API extern (?:int|struct gladGLversionStruct) (\w+);$", re.M)
GLAD_GL_PART = generate.GLAD_DIR + "/" + generate.GLAD_GL_PART


def glad_variables(files, name):
    """The glad variables a header declares, in order."""
    return GLAD_VARIABLE.findall(files[name])


def appended_exports(files, arch):
    """[(ordinal, name, DATA or "")] of the def file's exports after its functions."""
    text = files["src/generated/brisel46/brisel46_%s.def" % arch]
    rows = re.findall(r"^    (\S+) @(\d+)( DATA)?$", text, re.M)
    return [(int(o), n.split("@")[0], d.strip()) for n, o, d in rows]


class GladHeadersFromFixtures(unittest.TestCase):
    """The variables stand for what the registry lists for desktop GL, in its
    order, and are exported after everything else."""

    def setUp(self):
        fixture = Fixture()
        self.addCleanup(fixture.close)
        self.files = fixture.build()

    def test_gl_variables_are_the_gl_versions_then_the_desktop_extensions(self):
        self.assertEqual(glad_variables(self.files, GLAD_GL_PART), [
            "GLAD_GL_VERSION_1_0", "GLAD_GL_VERSION_1_1", "GLAD_GL_VERSION_1_2", "GLAD_GL_VERSION_2_0",
            # Not GL_OES_es_probe, an OpenGL ES extension; nor the ES version.
            "GLAD_GL_EXT_zeta_probe", "GLAD_GL_EXT_alpha_probe"])

    def test_wgl_variables_are_wgl_1_0_and_the_wgl_extensions(self):
        self.assertEqual(glad_variables(self.files, generate.GLAD_DIR + "/wgl.h"),
                         ["GLAD_WGL_VERSION_1_0", "GLAD_WGL_ARB_probe"])

    def test_glad_1_alone_declares_gl_version_and_both_include_the_one_gl_part(self):
        for header, own in (("gl.h", []), ("glad.h", ["GLVersion"])):
            with self.subTest(header):
                text = self.files[generate.GLAD_DIR + "/" + header]
                self.assertIn('#include "%s"' % generate.GLAD_GL_PART, text)
                self.assertEqual(glad_variables(self.files, generate.GLAD_DIR + "/" + header), own)

    def test_the_variables_load_calls_and_hooks_are_exported_after_every_earlier_export(self):
        for arch in ("win32", "win64"):
            with self.subTest(arch):
                rows = appended_exports(self.files, arch)
                self.assertEqual([o for o, _, _ in rows], list(range(1, len(rows) + 1)))
                hooks = [("glSetErrorReportCallback", ""), ("glBreakOnErrorReport", "")]
                added = {"briselGladLoadGL", "briselGladLoadWGL"} | {n for n, _ in hooks}
                earlier = [n for _, n, d in rows if not d and n not in added]
                self.assertEqual(earlier, sorted(earlier, key=str.encode))
                self.assertEqual([(n, d) for _, n, d in rows[len(earlier):]], [
                    ("briselGladLoadGL", ""), ("briselGladLoadWGL", ""),
                    ("GLAD_GL_VERSION_1_0", "DATA"), ("GLAD_GL_VERSION_1_1", "DATA"),
                    ("GLAD_GL_VERSION_1_2", "DATA"), ("GLAD_GL_VERSION_2_0", "DATA"),
                    ("GLAD_GL_EXT_zeta_probe", "DATA"), ("GLAD_GL_EXT_alpha_probe", "DATA"),
                    ("GLAD_WGL_VERSION_1_0", "DATA"), ("GLAD_WGL_ARB_probe", "DATA"), ("GLVersion", "DATA")] + hooks)

    def test_the_library_fills_each_variable_from_its_version_or_extension(self):
        lines = [l for l in self.files["src/generated/brisel46/glad_variables.inc"].splitlines()
                 if not l.startswith("//")]
        self.assertEqual(lines, [
            "GLAD_GL_VERSION(GLAD_GL_VERSION_1_0, 1, 0)", "GLAD_GL_VERSION(GLAD_GL_VERSION_1_1, 1, 1)",
            "GLAD_GL_VERSION(GLAD_GL_VERSION_1_2, 1, 2)", "GLAD_GL_VERSION(GLAD_GL_VERSION_2_0, 2, 0)",
            'GLAD_GL_EXTENSION(GLAD_GL_EXT_zeta_probe, "GL_EXT_zeta_probe")',
            'GLAD_GL_EXTENSION(GLAD_GL_EXT_alpha_probe, "GL_EXT_alpha_probe")',
            "GLAD_WGL_VERSION(GLAD_WGL_VERSION_1_0, 1, 0)",
            'GLAD_WGL_EXTENSION(GLAD_WGL_ARB_probe, "WGL_ARB_probe")',
            "GLAD_GL_VERSION_STRUCT(GLVersion)"])

    def test_the_pointer_types_of_opengl_1_0_and_1_1(self):
        types = re.findall(r"^typedef .*\bPFN(\w+)PROC\b.*$", self.files[GLAD_GL_PART], re.M)
        self.assertEqual(types, ["GLOLDPROBE", "GLOLDAGAINPROBE"])


class GladHeadersFromTheRegistry(unittest.TestCase):
    def setUp(self):
        self.reg, self.files = real_build()

    def test_every_version_and_extension_has_its_variable(self):
        gl = glad_variables(self.files, GLAD_GL_PART)
        wgl = glad_variables(self.files, generate.GLAD_DIR + "/wgl.h")
        versions = ["GLAD_GL_VERSION_" + g.label.split()[1].replace(".", "_") for g in self.reg.versions]
        self.assertEqual(versions[0], "GLAD_GL_VERSION_1_0")
        self.assertEqual(versions[-1], "GLAD_GL_VERSION_4_6")
        self.assertEqual(gl, versions + ["GLAD_" + g.label for g in self.reg.gl_extensions])
        self.assertEqual(wgl, ["GLAD_WGL_VERSION_1_0"] + ["GLAD_" + g.label for g in self.reg.wgl_extensions])
        for name in ("GLAD_GL_KHR_debug", "GLAD_GL_ARB_debug_output"):
            self.assertIn(name, gl)
        self.assertIn("GLAD_WGL_ARB_create_context_profile", wgl)

    def test_every_gl_1_0_and_1_1_function_has_its_pointer_type(self):
        text = self.files[GLAD_GL_PART]
        self.assertIn("typedef void (APIENTRYP PFNGLCLEARPROC)(GLbitfield mask);", text)
        self.assertIn("typedef const GLubyte * (APIENTRYP PFNGLGETSTRINGPROC)(GLenum name);", text)
        old = [n for g in self.reg.versions if g.label in ("OpenGL 1.0", "OpenGL 1.1") for n in g.commands]
        self.assertEqual(len(old), 336)
        self.assertEqual(re.findall(r"\bPFN(\w+)PROC\b", text), [n.upper() for n in old])


class UnknownTypes(unittest.TestCase):
    """A type without a known stack size or result register must stop the
    generator, naming the function: a guess would give a wrong @N or zero."""

    CASES = {
        "GL argument": dict(
            commands='<command><proto>void <name>glArgumentProbe</name></proto>'
                     '<param><ptype>GLprobe64</ptype> <name>value</name></param></command>',
            extensions='<extension name="GL_EXT_bad_probe" supported="gl">'
                       '<require><command name="glArgumentProbe"/></require></extension>'),
        "GL result": dict(
            commands='<command><proto><ptype>GLprobe64</ptype> <name>glResultProbe</name></proto></command>',
            extensions='<extension name="GL_EXT_bad_probe" supported="gl">'
                       '<require><command name="glResultProbe"/></require></extension>'),
        "WGL argument": dict(
            wgl_commands='<command><proto><ptype>BOOL</ptype> <name>wglArgumentProbe</name></proto>'
                         '<param><ptype>HPROBE</ptype> <name>probe</name></param></command>',
            wgl_requires='<require><command name="wglArgumentProbe"/></require>'),
    }
    FUNCTIONS = {"GL argument": "glArgumentProbe", "GL result": "glResultProbe", "WGL argument": "wglArgumentProbe"}
    TYPES = {"GL argument": "GLprobe64", "GL result": "GLprobe64", "WGL argument": "HPROBE"}

    def test_unknown_types_are_refused_naming_the_function(self):
        for label, parts in self.CASES.items():
            with self.subTest(label):
                fixture = Fixture(**parts)
                self.addCleanup(fixture.close)
                with self.assertRaises(generate.GenError) as caught:
                    fixture.build()
                self.assertIn(self.FUNCTIONS[label], str(caught.exception))
                self.assertIn(self.TYPES[label], str(caught.exception))

    def test_the_command_line_stops_and_writes_nothing(self):
        fixture = Fixture(**self.CASES["GL argument"])
        self.addCleanup(fixture.close)
        with tempfile.TemporaryDirectory() as root:
            run = subprocess.run([sys.executable, os.path.join(generate.HERE, "generate.py"),
                                  "--registry", fixture.dir, "--khronos-headers", fixture.dir, "--root", root],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 2, run.stderr)
            self.assertIn("glArgumentProbe", run.stderr)
            self.assertEqual(os.listdir(root), [])

if __name__ == "__main__":
    unittest.main()
