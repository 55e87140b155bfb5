#!/usr/bin/env python3
"""The generator's refusals: a list or header that breaks the table's rules
must stop it, not produce a table that is wrong."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402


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


class RegistryModel(unittest.TestCase):
    def test_each_group_requires_a_command_once(self):
        reg = generate.khronos.Registry(os.path.join(generate.khronos.DEFAULT_DIR, "gl.xml"),
                                        os.path.join(generate.khronos.DEFAULT_DIR, "wgl.xml"))
        for group in reg.groups():
            with self.subTest(group.label):
                self.assertEqual(len(group.commands), len(set(group.commands)))
        # Its two require blocks both name glProgramParameteri.
        version_4_1 = next(g for g in reg.groups() if g.label == "OpenGL 4.1")
        self.assertEqual(version_4_1.commands.count("glProgramParameteri"), 1)


if __name__ == "__main__":
    unittest.main()
