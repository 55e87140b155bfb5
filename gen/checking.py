"""The checking mode's generated sources (BRISEL_DEBUG=gl).

For every GL function of a table, and for OpenGL 1.0 and 1.1 (opengl32.dll's
own, which the mode reaches through the calling modules' import tables), one
line with the prototype and how each argument is shown in a report: enums by
name, within the registry's group of the parameter where it has one,
bitfields as their bits' names, GLboolean as GL_TRUE/GL_FALSE, anything else
by its C++ type. And one table of enum names for both libraries.
"""

import re

# OpenGL 1.0 and 1.1 functions the mode wraps by hand: glBegin and glEnd mark
# where glGetError may not be called, glGetError hands back what the mode read.
# glDisable: turning the driver's debug output off leaves the mode to read
# errors with glGetError again.
HAND_WRAPPED = ("glBegin", "glEnd", "glGetError", "glDisable")
# The program's debug callback: the mode's own stays installed and calls it.
MESSAGE_CALLBACKS = ("glDebugMessageCallback", "glDebugMessageCallbackARB")
NO_GROUP = 0xFFFF
# Brisel46.dll's exports of the mode (cdecl): a program's report callback and
# the switch that breaks into a debugger. Brisel.dll's exports stay as they are.
COMPLETE_UTILITIES = ("glSetErrorReportCallback", "glBreakOnErrorReport")
CHECKING_DIR = "src/generated/checking"


class EnumModel:
    """The registry's GL enums: one preferred name a value, and the groups."""

    def __init__(self, gl_root):
        required = set()
        for feature in gl_root.findall("feature"):
            if feature.get("api") != "gl":
                continue
            for require in feature.findall("require"):
                required.update(e.get("name") for e in require.findall("enum"))
        self.bitmasks = set()
        by_value = {}
        self.groups = {}
        for block in gl_root.findall("enums"):
            if block.get("type") == "bitmask" and block.get("group"):
                self.bitmasks.add(block.get("group"))
            for enum in block.findall("enum"):
                if enum.get("api") not in (None, "gl") or enum.get("type"):
                    continue  # ES-only spellings, and the 64-bit GL_TIMEOUT_IGNORED
                value = int(enum.get("value"), 0)
                if not 0 <= value <= 0xFFFFFFFF:
                    continue
                name = enum.get("name")
                rank = (name not in required, _suffixed(name), len(name), name)
                if name not in required and not any(g for g in (enum.get("group") or "").split(",")):
                    continue
                by_value.setdefault(value, []).append(rank)
                for group in filter(None, (enum.get("group") or "").split(",")):
                    self.groups.setdefault(group, {}).setdefault(value, []).append(rank)
        # Outside a parameter's group, a value is named only by a name some GL
        # version requires: 0xFFFF passed to glEnable is no GL_TRACE_ALL_BITS_MESA.
        self.preferred = {v: min(ranks)[-1] for v, ranks in by_value.items()
                          if any(rank[-1] in required for rank in ranks)}
        self.group_members = {g: {v: min(ranks)[-1] for v, ranks in members.items()}
                              for g, members in self.groups.items()}


def _suffixed(name):
    return bool(re.search(r"_(?:ARB|EXT|OES|KHR|[A-Z]{2,})$", name)) and not name.endswith(("_BIT", "_MASK"))


def _param_groups(gl_root):
    """{command: [group or None by parameter position]}"""
    groups = {}
    for command in gl_root.find("commands"):
        name = command.find("proto").find("name").text
        groups[name] = [p.get("group") for p in command.findall("param")]
    return groups


def _split(params):
    """[(type text, name)] of a row's parameter text "(GLenum target, ...)"."""
    inner = params[1:-1].strip()
    if inner in ("", "void"):
        return []
    out = []
    for p in inner.split(","):
        m = re.fullmatch(r"\s*(?P<type>.*?[\s*])(?P<name>[A-Za-z_]\w*)\s*(?P<array>\[[^\]]*\])?\s*", p)
        out.append((m.group("type").strip() + (" *" if m.group("array") else ""), m.group("name")))
    return out


def _captures(name, params, param_groups, group_ids, enums):
    groups = param_groups.get(name, [])
    split = _split(params)
    if len(groups) != len(split):
        groups = [None] * len(split)
    captures = []
    for (type_text, pname), group in zip(split, groups):
        base = " ".join(type_text.replace("const", " ").split())
        gid = group_ids.get(group, NO_GROUP) if group in enums.group_members else NO_GROUP
        if "*" in base:
            captures.append("CHECK_VALUE(%s)" % pname)
        elif base == "GLenum":
            captures.append("CHECK_ENUM(%d, %s)" % (gid, pname))
        elif base == "GLbitfield":
            captures.append("CHECK_BITS(%d, %s)" % (gid if group in enums.bitmasks else NO_GROUP, pname))
        elif base == "GLboolean":
            captures.append("CHECK_BOOL(%s)" % pname)
        else:
            captures.append("CHECK_VALUE(%s)" % pname)
    return "(" + ", ".join(captures) + ")"


def _line(macro, r, index, param_groups, group_ids, enums):
    """A function without a result has a macro of its own: there is none to keep."""
    if r["ret"] == "void":
        macro = macro.replace("_ENTRY", "_VOID_ENTRY")
    return "%s(%s, %s, %s, %s, %d, %s)\n" % (
        macro, r["ret"], r["name"], r["params"], r["args"], index,
        _captures(r["name"], r["params"], param_groups, group_ids, enums))


def _group_ids(enums, param_groups, names):
    used = set()
    for name in names:
        used.update(g for g in param_groups.get(name, []) if g in enums.group_members)
    return {g: i for i, g in enumerate(sorted(used))}


def opengl32_rows(reg):
    rows = []
    for group in reg.versions:
        if group.label not in ("OpenGL 1.0", "OpenGL 1.1"):
            continue
        for name in group.commands:
            command = reg.commands[name]
            rows.append({"name": name, "ret": command.result,
                         "params": "(" + command.parameter_text() + ")",
                         "args": "(" + ", ".join(p for _, _, p in command.params) + ")"})
    return rows


def checking_files(seed_rows, complete_rows, reg):
    """The generated sources of the checking mode, by path."""
    gl_root = reg.gl_root
    enums = EnumModel(gl_root)
    param_groups = _param_groups(gl_root)
    opengl32 = opengl32_rows(reg)
    group_ids = _group_ids(enums, param_groups, [r["name"] for r in complete_rows + opengl32])
    files = {}
    source = "gen/checking.py from the Khronos registry"
    for rows, table in ((seed_rows, "brisel"), (complete_rows, "brisel46")):
        lines = ["// Generated by %s and the library's table; do not edit.\n" % source,
                 "// CHECKED_ENTRY(result, name, (parameters), (arguments), entry index, (argument\n"
                 "// captures)): the checking wrapper of a GL function (CHECKED_VOID_ENTRY of one without\n"
                 "// a result); UNCHECKED_ENTRY(name, entry\n"
                 "// index): a WGL function, which raises no GL error, left to the driver;\n"
                 "// MESSAGE_CALLBACK_ENTRY(name, entry index): where a program sets its debug callback.\n"]
        for index, r in enumerate(rows):
            if r["api"] == "wgl":
                lines.append("UNCHECKED_ENTRY(%s, %d)\n" % (r["name"], index))
            elif r["name"] in MESSAGE_CALLBACKS:
                lines.append("MESSAGE_CALLBACK_ENTRY(%s, %d)\n" % (r["name"], index))
            else:
                lines.append(_line("CHECKED_ENTRY", r, index, param_groups, group_ids, enums))
        files["src/generated/%s/checked_entries.inc" % table] = "".join(lines)

    lines = ["// Generated by %s; do not edit.\n" % source,
             "// OPENGL32_ENTRY(result, name, (parameters), (arguments), index, (argument captures)):\n"
             "// the OpenGL 1.0 and 1.1 functions, opengl32.dll's own (OPENGL32_VOID_ENTRY: those\n"
             "// without a result); HAND_WRAPPED_ENTRY(name,\n"
             "// index, (argument captures)): those whose wrapper is written by hand (glBegin, glEnd,\n"
             "// glGetError, glDisable).\n"]
    for index, r in enumerate(opengl32):
        if r["name"] in HAND_WRAPPED:
            lines.append("HAND_WRAPPED_ENTRY(%s, %d, %s)\n" % (
                r["name"], index, _captures(r["name"], r["params"], param_groups, group_ids, enums)))
        else:
            lines.append(_line("OPENGL32_ENTRY", r, index, param_groups, group_ids, enums))
    files[CHECKING_DIR + "/opengl32_entries.inc"] = "".join(lines)
    files[CHECKING_DIR + "/enum_names.inc"] = enum_names(enums, group_ids, source)
    return files


def enum_names(enums, group_ids, source):
    """Every enum value by one name, and the members of each group a
    parameter names, as offsets into one text of names."""
    offsets, text = {}, []
    position = 0

    def offset(name):
        nonlocal position
        if name not in offsets:
            offsets[name] = position
            text.append(name)
            position += len(name) + 1
        return offsets[name]

    everything = ["ENUM_NAME(0x%X, %d)\n" % (v, offset(n)) for v, n in sorted(enums.preferred.items())]
    members, starts = [], []
    for group in sorted(group_ids, key=group_ids.get):
        starts.append("ENUM_GROUP_START(%d)  // %d %s\n" % (len(members), group_ids[group], group))
        members += ["ENUM_GROUP_MEMBER(0x%X, %d)\n" % (v, offset(n))
                    for v, n in sorted(enums.group_members[group].items())]
    starts.append("ENUM_GROUP_START(%d)\n" % len(members))
    lines = ["// Generated by %s; do not edit.\n" % source,
             "// ENUM_NAME_TEXT(\"name\\0\"): every name, in order; ENUM_NAME(value, offset of its name\n"
             "// in that text): every value once, ascending; ENUM_GROUP_MEMBER(value, offset): the\n"
             "// members of each group parameters name, ascending, group after group;\n"
             "// ENUM_GROUP_START(member): where each group begins, by id, and where the last ends.\n"]
    lines += ['ENUM_NAME_TEXT("%s\\0")\n' % n for n in text]
    lines += everything + members + starts
    return "".join(lines)
