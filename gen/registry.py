"""The Khronos registry (gl.xml, wgl.xml) as the generator needs it.

A small model: every command with its prototype, the GL versions and the
extensions with the commands each requires, in registry order. Read with
xml.etree alone.
"""

import os
import re
import xml.etree.ElementTree as ET

DEFAULT_DIR = "/usr/share/khronos-api"
DEFAULT_HEADERS = "/usr/include/khronos-api/GL"


class RegistryError(Exception):
    pass


class Command:
    """One command: its result type and its parameters as written in the XML."""

    def __init__(self, name, result, params):
        self.name = name
        self.result = result      # "void", "const GLubyte *", ...
        self.params = params      # [(full text, type text, parameter name)]

    def parameter_text(self):
        return ", ".join(text for text, _, _ in self.params) or "void"


class Group:
    """A GL version or an extension: a label and the commands it requires."""

    def __init__(self, label, commands):
        self.label = label
        self.commands = commands


def _text(element):
    """An element's text with the <apientry/> of callback types spelled out."""
    parts = [element.text or ""]
    for child in element:
        parts.append("APIENTRY " if child.tag == "apientry" else _text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def _spaced(text):
    return " ".join(text.split())


def _commands(root):
    commands = {}
    for element in root.find("commands"):
        proto = element.find("proto")
        name = proto.find("name").text
        whole = _spaced(_text(proto))
        result = whole[: whole.rfind(name)].strip()
        params = []
        for param in element.findall("param"):
            text = _spaced(_text(param))
            pname = param.find("name").text
            type_text = text[: text.rfind(pname)].strip()
            if text.endswith("]"):  # an array parameter is a pointer
                type_text += " *"
            params.append((text, type_text, pname))
        commands[name] = Command(name, result, params)
    return commands


def _required(block, api):
    """The commands `block` requires for `api`, each once, in order: a block
    may name a command in more than one of its <require> lists."""
    names = []
    for require in block.findall("require"):
        if require.get("api") not in (None, api):
            continue
        for command in require.findall("command"):
            if command.get("name") not in names:
                names.append(command.get("name"))
    return names


class Registry:
    def __init__(self, gl_xml, wgl_xml):
        for path in (gl_xml, wgl_xml):
            if not os.path.exists(path):
                raise RegistryError("no registry file %s (Debian: khronos-api)" % path)
        gl = ET.parse(gl_xml).getroot()
        wgl = ET.parse(wgl_xml).getroot()
        self.gl_root = gl  # for readers of what this model leaves out (enums, parameter groups)
        self.commands = _commands(gl)
        self.commands.update(_commands(wgl))

        # GL versions in registry order, "OpenGL 1.0" to "OpenGL 4.6".
        self.versions = [Group("OpenGL " + f.get("number"), _required(f, "gl"))
                         for f in gl.findall("feature") if f.get("api") == "gl"]
        # OpenGL ES 2.0 and later ("gles2"), in order: what an ES context offers.
        self.es_versions = [Group("OpenGL ES " + f.get("number"), _required(f, "gles2"))
                            for f in gl.findall("feature") if f.get("api") == "gles2"]
        # What the core profile no longer has (OpenGL 3.2 removes it), in order.
        self.core_removed = []
        for f in gl.findall("feature"):
            for remove in f.findall("remove"):
                if f.get("api") == "gl" and remove.get("profile") in (None, "core"):
                    self.core_removed += [c.get("name") for c in remove.findall("command")
                                          if c.get("name") not in self.core_removed]
        # Extensions that a desktop GL context can have, in registry order.
        self.gl_extensions = [Group(e.get("name"), _required(e, "gl"))
                              for e in gl.find("extensions")
                              if {"gl", "glcore"} & set(e.get("supported", "").split("|"))]
        # WGL 1.0 is opengl32.dll's own; its extensions follow.
        self.wgl_core = [n for f in wgl.findall("feature") for n in _required(f, "wgl")]
        self.wgl_extensions = [Group(e.get("name"), _required(e, "wgl"))
                               for e in wgl.find("extensions")]

    def opengl32_exports(self):
        """What opengl32.dll exports itself: OpenGL 1.0 and 1.1, and WGL 1.0."""
        names = set(self.wgl_core)
        for group in self.versions:
            if group.label in ("OpenGL 1.0", "OpenGL 1.1"):
                names.update(group.commands)
        return names

    def groups(self):
        """Every version beyond 1.1, then every GL extension, then every WGL
        extension: the order of the complete table and of its coverage report."""
        later = [g for g in self.versions if g.label not in ("OpenGL 1.0", "OpenGL 1.1")]
        return later + self.gl_extensions + self.wgl_extensions


# Type definitions in the Khronos headers, by the guard of the block that holds
# them: "#ifndef GL_VERSION_3_2" ... "#endif /* GL_VERSION_3_2 */".
_BLOCK = re.compile(r"^#ifndef ((?:W?GL)_\w+)\n#define \1 1\n(.*?)^#endif /\* \1 \*/", re.M | re.S)
_TYPE_STATEMENT = re.compile(
    r"^(?:typedef (?![^;]*\bPFN\w+PROC\b)[^;]*;|DECLARE_HANDLE\(\w+\);|struct \w+(?: \{[^}]*\})?;)", re.M)


def _declared_names(statement):
    if statement.startswith("DECLARE_HANDLE"):
        return {statement[len("DECLARE_HANDLE("):-2]}
    if statement.startswith("struct"):
        return {"struct " + statement.split()[1].rstrip(";")}
    callback = re.search(r"\(\s*(?:APIENTRY|WINAPI)?\s*\*\s*(\w+)\)", statement)
    if callback:
        return {callback.group(1)}
    return set(re.findall(r"(\w+)\s*[,;]", statement.split("}")[-1]))


def header_type_blocks(header_path):
    """[(guard, [type statement], {names declared})] of a Khronos header, in order."""
    with open(header_path, encoding="latin-1") as f:
        text = f.read()
    blocks = []
    for match in _BLOCK.finditer(text):
        statements = _TYPE_STATEMENT.findall(match.group(2))
        if statements:
            names = set()
            for s in statements:
                names |= _declared_names(s)
            blocks.append((match.group(1), statements, names))
    return blocks
