#!/usr/bin/env python3
"""Runs brisel-info under Wine and checks what it prints.

    check_brisel_info.py CASE LAUNCHER... brisel-info.exe

CASE is one of report, missing, narrowed, help, bad_option, no_display,
complete_absent, seed_absent, neither, core, docs_groups. The expected flags,
groups, versions and extensions are read from the same generated lists the
program is built from (docs_groups: from the functions pages), so the check
follows the tables when they change. The cases that need another set of
libraries copy the program into a folder of their own with the DLLs they
want: Wine, like Windows, finds them beside the program.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Mesa llvmpipe under Wine, on both architectures: a 4.5 compatibility context.
EXPECTED_TOTAL = "565 of 1086 entry points resolved"
EXPECTED_LAST_ERROR = "Failed to install extension <glStringMarkerGREMEDY>"
KNOWN_PRESENT = ("GL_ARB_multitexture", "GL_ARB_vertex_buffer_object", "GL_ARB_shader_objects", "WGL_ARB_pbuffer")
KNOWN_MISSING = ("glStringMarkerGREMEDY", "glDepthBoundsEXT")
KNOWN_RESOLVED = ("glCreateProgram", "glBlendColor", "glActiveTextureARB")

EXPECTED_COMPLETE_TOTAL = 1529
# Brisel46.dll asks only for what the context offers, and Mesa gives all of it.
EXPECTED_COMPLETE_LAST_ERROR = "(none)"
# Every version up to the context's own is whole, but for OpenGL 1.2, whose
# group holds the imaging subset too, of which Mesa offers glBlendColor and
# glBlendEquation alone (it does not list GL_ARB_imaging); of 4.6 only
# glPolygonOffsetClamp, which ARB_polygon_offset_clamp brings.
EXPECTED_VERSION_RESOLVED = {"OpenGL 1.2": 6, "OpenGL 4.6": 1}
# OpenGL 1.2 is whole but for the imaging subset: the report says so.
EXPECTED_IMAGING_MISSING = 32
# Per kind: (registry extensions listed, names the driver lists). The driver's
# GL list holds names of GLES and of no registry; Wine adds WGL names of its own.
EXPECTED_LISTING = {"GL": (288, 302), "WGL": (16, 18)}
# (extension, listed, what its count column shows): what modern programs and
# context creation need, and an extension of each kind of column.
KNOWN_EXTENSIONS = (
    ("GL_ARB_vertex_array_object", True, "in OpenGL 3.0"),
    ("GL_ARB_direct_state_access", True, "in OpenGL 4.5"),
    ("GL_KHR_debug", True, "in OpenGL 4.3"),
    ("GL_ARB_uniform_buffer_object", True, "elsewhere"),
    ("GL_ARB_texture_float", True, "no functions"),
    ("GL_ARB_gl_spirv", True, (1, 1)),
    ("GL_ARB_bindless_texture", False, (0, 16)),
    ("WGL_ARB_create_context", True, (1, 1)),
    ("WGL_ARB_pixel_format", True, (3, 3)),
    ("WGL_EXT_swap_control", True, (2, 2)),
    ("WGL_NV_DX_interop", False, (0, 8)),
)
# Under 4.5 the core 4.6 names stay empty while their ARB aliases resolve.
KNOWN_COMPLETE_MISSING = ("glSpecializeShader", "glMultiDrawArraysIndirectCount", "glGetTextureHandleARB",
                          "wglWaitForSbcOML")
KNOWN_COMPLETE_RESOLVED = ("glGenVertexArrays", "glCreateBuffers", "glDebugMessageCallback", "glSpecializeShaderARB",
                           "wglCreateContextAttribsARB", "wglChoosePixelFormatARB", "wglSwapIntervalEXT")
# Mesa makes 4.5 at most; every core request from 3.2 to 4.5 gives 4.5.
EXPECTED_CORE = ("4.5", "after 4.6 core was refused")
EXIT_LAUNCHER_FAILED = 125
EXIT_USAGE = 2
EXIT_NO_LIBRARY = 4


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def read_inc(relative, pattern):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return [m.groups() for m in re.finditer(pattern, f.read(), re.M)]


def merged(pairs):
    """[(label, [names])] with each label once, where it first comes, holding
    the names of all its runs: the complete table has an extension twice, the
    part the seed list holds and the rest, and the report counts it once."""
    groups = {}
    for label, names in pairs:
        groups.setdefault(label, []).extend(names)
    return list(groups.items())


def read_table(folder):
    """A table's entries and its groups, [(label, [names])] in table order."""
    entries = [name for (name,) in read_inc(f"src/generated/{folder}/entry_points.inc", r"^ENTRY_POINT\([^,]+, (\w+),")]
    groups = [(label, entries[int(first):int(first) + int(count)])
              for label, first, count in read_inc(f"src/generated/{folder}/entry_groups.inc",
                                                  r'^ENTRY_GROUP\("([^"]+)", (\d+), (\d+)\)')]
    return entries, merged(groups)


FLAGS = [name for (name,) in read_inc("include/brisel_presence_flags.inc", r"^PRESENCE_FLAG\((\w+)\)")]
ENTRIES, GROUPS = read_table("brisel")
ENTRIES46, GROUPS46 = read_table("brisel46")
GROUP_OF = {name: label for label, names in GROUPS for name in names}
TABLE46 = dict(GROUPS46)
# Label -> the names it requires, in the registry's order: for which
# extensions there are, and where the functions of one without a group of
# its own are counted.
REGISTRY = {label: [ENTRIES46[int(i)] for i in members.split(", ")[1:]]
            for label, members in read_inc("src/generated/brisel46/registry_groups.inc",
                                           r'^REGISTRY_GROUP\("([^"]+)", (\d+(?:, \d+)*)\)')}
VERSIONS = [label for label, _ in GROUPS46 if label.startswith("OpenGL ")]
GL_EXTENSIONS = [label for label in REGISTRY if label.startswith("GL_")]
WGL_EXTENSIONS = [label for label in REGISTRY if label.startswith("WGL_")]
ABSENT = r"(not found beside brisel-info\.exe|beside brisel-info\.exe, but .+)"

# Which libraries a run has: the seed's part (Brisel.dll) and the complete
# table's part, from Brisel46.dll ("library") or asked of the driver ("driver").
BOTH = {"seed": True, "complete": "library"}
SEED_ONLY = {"seed": True, "complete": None}
COMPLETE_ONLY = {"seed": False, "complete": "library"}
NEITHER = {"seed": False, "complete": "driver"}


def run(command, args, env=None):
    result = subprocess.run(command + args, capture_output=True, text=True, timeout=600, env=env)
    expect(result.returncode != EXIT_LAUNCHER_FAILED,
           "the launcher could not run the program:\n" + result.stderr)
    return result


def run_beside(command, libraries, args, impostors=None):
    """Runs a copy of the program in a folder of its own, beside the named
    DLLs of its build and the impostors ({file name: bytes or a path})."""
    launcher, program = command[:-1], command[-1]
    build = os.path.dirname(program)
    with tempfile.TemporaryDirectory(prefix="brisel-info-") as folder:
        for file in ["brisel-info.exe"] + libraries:
            shutil.copy(os.path.join(build, file), folder)
        for file, content in (impostors or {}).items():
            if isinstance(content, bytes):
                with open(os.path.join(folder, file), "wb") as f:
                    f.write(content)
            else:
                shutil.copy(os.path.join(build, content), os.path.join(folder, file))
        return run(launcher + [os.path.join(folder, "brisel-info.exe")], args)


def section(lines, heading_pattern, required=True):
    """The heading and the lines after the first heading matching the
    pattern, up to a blank line."""
    for i, line in enumerate(lines):
        if re.fullmatch(heading_pattern, line):
            body = []
            for rest in lines[i + 1:]:
                if not rest:
                    break
                body.append(rest)
            return line, body
    expect(not required, f"no section headed {heading_pattern!r}")
    return None, []


def parse_list(body, pattern, what):
    """The match of every line, each of which must be in the format."""
    parsed = []
    for line in body:
        m = re.fullmatch(pattern, line)
        expect(m, f"a {what} line is not in its format: {line!r}")
        parsed.append(m)
    return parsed


def parse_missing(body, known_label):
    """{group label: [names]} of a missing list, in order."""
    listed, group = {}, None
    for line in body:
        if m := re.fullmatch(r"  (\S.*)", line):
            group = m.group(1)
            expect(known_label(group) and group not in listed, f"unknown or repeated group {group!r}")
            listed[group] = []
        elif m := re.fullmatch(r"    ((?:gl|wgl)\w+)", line):
            expect(group is not None, f"{m.group(1)} listed before any group")
            listed[group].append(m.group(1))
        else:
            raise CheckFailed(f"unexpected line in a missing list: {line!r}")
    return listed


def check_seed_part(lines, legacy=True):
    """Brisel.dll's part: flags, table groups, last error. Returns the
    flags' answers and each group's resolved count."""
    answers = check_flags(lines, "Brisel.dll", legacy)
    found = check_seed_groups(lines, legacy)
    return answers, found


def check_flags(lines, library, legacy=True):
    """The presence flags' section, of `library`: {flag: present}."""
    heading, flag_lines = section(lines, r"Presence flags \(%s\): \d+ of \d+ present" % re.escape(library))
    parsed = parse_list(flag_lines, r"  (\w+) +(yes|no)", "flag")
    expect([m.group(1) for m in parsed] == FLAGS, "the flags are not the library's 44, in order")
    expect(len({m.start(2) for m in parsed}) == 1, "the yes/no column is not aligned")
    answers = {m.group(1): m.group(2) == "yes" for m in parsed}
    for name in KNOWN_PRESENT if legacy else ():
        expect(answers[name], f"{name} is not reported present")
    expect(heading == f"Presence flags ({library}): {sum(answers.values())} of {len(FLAGS)} present",
           "the flag summary does not add up")
    return answers


def check_seed_groups(lines, legacy=True):
    """Brisel.dll's table groups and last error: each group's resolved count."""
    heading, group_lines = section(lines, r"Entry points by group \((.*)\)")
    # This toolchain's forwarders must be readable: falling back to asking
    # the driver here means the slot reader broke.
    expect(heading == "Entry points by group (read from Brisel's slots)", "not read from the slots: " + heading)
    parsed = parse_list(group_lines[:-1], r"  (.+?) +(\d+) of +(\d+)", "group")
    expect([(m.group(1), int(m.group(3))) for m in parsed] == [(l, len(n)) for l, n in GROUPS],
           "the groups are not the table's, in order, with their sizes")
    expect(len({m.end(3) for m in parsed}) == 1, "the counts are not aligned")
    found = {m.group(1): int(m.group(2)) for m in parsed}
    expect(all(found[l] <= len(n) for l, n in GROUPS), "a group resolves more than it holds")
    total = f"{sum(found.values())} of {len(ENTRIES)} entry points resolved"
    expect(group_lines[-1] == total, f"total line is {group_lines[-1]!r}, the groups add up to {total!r}")
    if legacy:
        expect(total == EXPECTED_TOTAL, f"{total!r}, not {EXPECTED_TOTAL!r}")

    _, error = section(lines, r"Last error of Brisel\.dll \(glGetErrorX\)")
    expect(error == ["  " + EXPECTED_LAST_ERROR], f"last error shown as {error!r}")
    return found


def check_versions(lines, layout, legacy):
    """The complete table's OpenGL versions: {label: resolved}."""
    if layout["complete"] == "library":
        heading = "OpenGL versions in Brisel46.dll (read from Brisel46's slots)"
    else:
        heading = "OpenGL versions (asked of the driver; no library is loaded)"
    _, body = section(lines, re.escape(heading))
    total_at = next((i for i, l in enumerate(body) if re.match(r"\d+ of \d+ versions fully resolved", l)), None)
    expect(total_at == len(VERSIONS), f"no version total after the versions: {body!r}")
    parsed = parse_list(body[:total_at], r"  (OpenGL \d\.\d) +(\d+) of +(\d+)(?:  \(the other (\d+): "
                                         r"GL_ARB_imaging's\))?", "version")
    expect([(m.group(1), int(m.group(3))) for m in parsed] == [(v, len(TABLE46[v])) for v in VERSIONS],
           "the versions are not the table's 1.2 to 4.6, in order, with their sizes")
    expect(len({m.end(3) for m in parsed}) == 1, "the version counts are not aligned")
    resolved = {m.group(1): int(m.group(2)) for m in parsed}
    imaging = {m.group(1): int(m.group(4)) for m in parsed if m.group(4)}
    expect(set(imaging) <= {"OpenGL 1.2"}, f"the imaging subset named under {sorted(imaging)}")
    imaging_missing = imaging.get("OpenGL 1.2", 0)
    expect(imaging_missing <= len(TABLE46["OpenGL 1.2"]) - resolved["OpenGL 1.2"],
           "more of the imaging subset missing than of OpenGL 1.2")
    whole = sum(resolved[v] + (imaging_missing if v == "OpenGL 1.2" else 0) == len(TABLE46[v]) for v in VERSIONS)
    total = f"{whole} of {len(VERSIONS)} versions fully resolved"
    if imaging_missing:
        total += " (OpenGL 1.2 without the imaging subset)"
        expect(len(body) == total_at + 4 and f"The other {imaging_missing} of OpenGL 1.2 are the imaging subset"
               in body[total_at + 1] and "GL_ARB_imaging" in body[total_at + 3],
               f"the imaging subset is not explained: {body[total_at + 1:]!r}")
    else:
        expect(len(body) == total_at + 1, f"lines after the version total: {body[total_at + 1:]!r}")
    expect(body[total_at] == total, f"version total is {body[total_at]!r}, not {total!r}")
    if legacy:
        expect(imaging_missing == EXPECTED_IMAGING_MISSING, f"{imaging_missing} of the imaging subset said missing, "
                                                            f"not {EXPECTED_IMAGING_MISSING}")
    for version in VERSIONS:
        expected = EXPECTED_VERSION_RESOLVED.get(version, len(TABLE46[version]))
        expect(resolved[version] <= len(TABLE46[version]), f"{version} resolves more than it holds")
        if legacy:
            expect(resolved[version] == expected, f"{version}: {resolved[version]} resolved, not {expected}")
    return resolved


def check_where(label, where, sections):
    """What the count column of an extension without a group of its own says,
    against `sections` ({group: set of names}, the table's or the docs')."""
    names = REGISTRY[label]
    expect(label not in sections, f"{label} shows {where!r}, but it has a group of its own")
    holders = [group for group, members in sections.items() if names and set(names) <= members]
    if where == "no functions":
        expect(not names, f"{label}: 'no functions', but it requires {len(names)}")
    elif where == "elsewhere":
        expect(names and not any(g.startswith("OpenGL ") for g in holders),
               f"{label}: 'elsewhere', but its functions are all under {holders}")
    else:
        expect(holders == [where[3:]], f"{label}: {where!r}, but its functions are under {holders or 'none'}")


def check_extensions(lines, layout, kind, labels, shown):
    """One of the complete table's extension lists: {label: (listed, count)}
    of the lines shown, count being (resolved, size) or the text shown
    instead; the lines must be `shown` (all of them when it is None)."""
    subject = " in Brisel46.dll" if layout["complete"] == "library" else ""
    heading, body = section(lines, rf"{kind} extensions{re.escape(subject)}: .*")
    m = re.fullmatch(rf"{kind} extensions{re.escape(subject)}: (\d+) of (\d+) listed by the driver(?:, (\d+) shown)?",
                     heading)
    expect(m, f"heading {heading!r}")
    parsed = parse_list(body, r"  (\S+) +(listed|not listed) +(?:(\d+) of +(\d+)|(in OpenGL \d\.\d|elsewhere|no functions))",
                        f"{kind} extension")
    expect(len({p.end(4) for p in parsed if p.group(4)}) <= 1, f"the {kind} extension counts are not aligned")
    coverage = {}
    for p in parsed:
        label, listed = p.group(1), p.group(2) == "listed"
        expect(label in REGISTRY, f"{label}: not a registry extension")
        if p.group(3):
            found, count = int(p.group(3)), int(p.group(4))
            expect(count == len(TABLE46.get(label, ())), f"{label}: {count} functions, its group has "
                                                         f"{len(TABLE46.get(label, ()))}")
            expect(found <= count, f"{label} resolves more than it holds")
            coverage[label] = (listed, (found, count))
        else:
            check_where(label, p.group(5), {g: set(n) for g, n in GROUPS46})
            coverage[label] = (listed, p.group(5))
    expect(int(m.group(2)) == len(labels), f"{kind}: {m.group(2)} in the registry, not {len(labels)}")
    expected = labels if shown is None else [l for l in labels if l in shown]
    expect(list(coverage) == expected,
           f"{kind}: {len(coverage)} lines shown, not the {len(expected)} expected in registry order")
    expect((m.group(3) is None) == (shown is None), f"{kind}: heading {heading!r}")
    if shown is not None:
        expect(int(m.group(3)) == len(coverage), f"{kind}: {m.group(3)} shown, {len(coverage)} lines")
    else:
        expect(int(m.group(1)) == sum(listed for listed, _ in coverage.values()),
               f"{kind}: the heading's listed count does not add up")
    return coverage


def check_extension_summary(lines, layout, gl, wgl):
    """The summary's counts against the details of every extension."""
    subject = " in Brisel46.dll" if layout["complete"] == "library" else ""
    _, body = section(lines, rf"Extensions{re.escape(subject)} +GL +WGL")
    rows = {}
    for p in parse_list(body, r"  (.*?\S) +(\d+) +(\d+)", "summary"):
        rows[p.group(1)] = (int(p.group(2)), int(p.group(3)))
    for column, coverage in enumerate((gl, wgl)):
        def count(test):
            return sum(1 for listed, shown in coverage.values()
                       if test(listed, shown if isinstance(shown, tuple) else None))
        expected = {
            "listed by the driver": count(lambda l, own: l),
            "  with functions of their own, all resolved": count(lambda l, own: l and own and own[0] == own[1]),
            "  with functions of their own, part resolved": count(lambda l, own: l and own and 0 < own[0] < own[1]),
            "  with functions of their own, none resolved": count(lambda l, own: l and own and own[0] == 0),
            "  with no functions of their own": count(lambda l, own: l and not own),
            "not listed, with functions of their own resolved": count(lambda l, own: not l and own and own[0]),
        }
        expect(list(rows) == list(expected), f"summary rows are {list(rows)}")
        for what, value in expected.items():
            expect(rows[what][column] == value, f"summary {what.strip()!r}: {rows[what][column]}, details say {value}")
    # Wine asks Mesa for every function of an extension the driver lists.
    for what in ("  with functions of their own, part resolved", "  with functions of their own, none resolved"):
        expect(rows[what] == (0, 0), f"{what.strip()}: {rows[what]}")


def check_listing(lines, legacy, listed_by_kind, match=None):
    """The driver's lists against the registry: each sentence's numbers, the
    names it lists outside the registry, and the library's answers (or the
    details') against its lists."""
    _, body = section(lines, r"Extensions listed by the driver")
    expect(len(body) == 4, f"the listing is {body!r}")
    heading, unknown = section(lines, r"Listed by the driver, not in the registry: \d+(, \d+ shown)?")
    m = re.fullmatch(r"Listed by the driver, not in the registry: (\d+)(?:, (\d+) shown)?", heading)
    expect((m.group(2) is None) == (match is None), f"heading {heading!r}")
    expect(int(m.group(2) or m.group(1)) == len(unknown), f"heading {heading!r}, {len(unknown)} names")
    names = [parse_list([line], r"  (W?GL_\w+)", "unregistered name")[0].group(1) for line in unknown]
    expect(not any(n in REGISTRY for n in names), "a registry name listed as outside the registry")
    if match is not None:
        expect(all(match in n.lower() for n in names), "an unregistered name shown that does not match")
    for i, kind in enumerate(("GL", "WGL")):
        first = re.fullmatch(rf"  (\d+) of the registry's (\d+) {kind} extensions are listed", body[2 * i])
        second = re.fullmatch(r"    \(the driver lists (\d+); (\d+) are not in the registry\)", body[2 * i + 1])
        expect(first and second, f"the {kind} sentence is {body[2 * i:2 * i + 2]!r}")
        listed, registry, driver, outside = (int(first.group(1)), int(first.group(2)),
                                             int(second.group(1)), int(second.group(2)))
        expect(registry == len(GL_EXTENSIONS if kind == "GL" else WGL_EXTENSIONS), f"{kind}: {registry} registered")
        # Whoever answers "listed" must agree with the driver's own lists.
        expect(listed == driver - outside, f"{kind}: {listed} listed, but {driver} - {outside} in the registry")
        if listed_by_kind is not None:
            expect(listed == listed_by_kind[kind], f"{kind}: {listed} listed, the details say {listed_by_kind[kind]}")
        if match is None:
            expect(outside == sum(n.startswith(kind + "_") for n in names),
                   f"{kind}: {outside} outside the registry, {names} named")
        if legacy:
            expect((listed, driver) == EXPECTED_LISTING[kind], f"{kind}: {(listed, driver)} listed, "
                                                               f"not {EXPECTED_LISTING[kind]}")


def check_report_body(result, layout=BOTH, shown=None, legacy=True, match=None):
    """The whole report of a run, its extension lists showing `shown` (None:
    all). `legacy`: the context is the default one, whose figures under Mesa
    are known. Returns the lines, the seed's group counts, each complete
    group's resolved count, and each extension's (listed, count)."""
    expected_code = EXIT_NO_LIBRARY if layout == NEITHER else 0
    expect(result.returncode == expected_code,
           f"exit code {result.returncode}, not {expected_code}; stderr:\n{result.stderr}")
    expect(result.stderr == "", "unexpected stderr:\n" + result.stderr)
    expect("\r" not in result.stdout, "carriage returns in the output")
    lines = result.stdout.split("\n")
    expect(max(map(len, lines)) <= 80, "a line is wider than 80 columns")
    expect(re.fullmatch(r"Brisel \d+\.\d+\.\d+, (32|64)-bit", lines[0]), f"first line {lines[0]!r}")
    expect("docs/functions.md and docs/functions46.md" in " ".join(lines[1:3]), "the header names no grouping rule")

    _, driver = section(lines, r"Driver")
    for field in ("Vendor", "Renderer", "Version", "Context", "Made by"):
        expect(any(re.fullmatch(rf"  {field} +\S.*", l) and not l.endswith("(none)") for l in driver),
               f"no {field} line with a value")
    if legacy:
        expect("  Context   4.5 compatibility profile" in driver, f"driver shown as {driver!r}")
        expect("  Made by   wglCreateContext (--core for a core profile)" in driver, f"driver shown as {driver!r}")

    _, libraries = section(lines, r"Libraries")
    expect(len(libraries) == (3 if layout == NEITHER else 2), f"libraries shown as {libraries!r}")
    seed_line, complete_line = libraries[:2]
    if layout["seed"]:
        expect(re.fullmatch(r"  Brisel\.dll    +\d+ of 1086 entry points resolved", seed_line), f"{seed_line!r}")
        if legacy:
            expect(seed_line == f"  Brisel.dll     {EXPECTED_TOTAL}", f"{seed_line!r}")
    else:
        expect(re.fullmatch(r"  Brisel\.dll    " + ABSENT, seed_line), f"{seed_line!r}")
    if layout["complete"] == "library":
        expect(re.fullmatch(rf"  Brisel46\.dll  +\d+ of {len(ENTRIES46)} entry points resolved", complete_line),
               f"{complete_line!r}")
        if legacy:
            expect(complete_line == f"  Brisel46.dll  {EXPECTED_COMPLETE_TOTAL} of {len(ENTRIES46)} "
                                    "entry points resolved", f"{complete_line!r}")
    else:
        expect(re.fullmatch(r"  Brisel46\.dll  " + ABSENT, complete_line), f"{complete_line!r}")
    if layout == NEITHER:
        expect(libraries[2].startswith("Neither library is loaded"), f"{libraries[2]!r}")
    _, checking = section(lines, r"GL error checking")
    expect(checking == ["  off: BRISEL_DEBUG=gl names each GL error at the call that raised it"],
           f"checking shown as {checking!r}")

    found = resolved = extensions = flags = None
    if layout["seed"]:
        flags, found = check_seed_part(lines, legacy)
    else:
        expect(not any(l.startswith(("Presence flags (Brisel.dll)", "Entry points by group",
                                     "Last error of Brisel.dll")) for l in lines),
               "Brisel.dll's part without Brisel.dll")
        # Brisel46.dll alone answers the flags itself.
        if layout["complete"] == "library":
            flags = check_flags(lines, "Brisel46.dll", legacy)
        else:
            expect(not any(l.startswith("Presence flags") for l in lines), "presence flags without a library")
    listed_by_kind = None
    if layout["complete"]:
        resolved = check_versions(lines, layout, legacy)
        gl = check_extensions(lines, layout, "GL", GL_EXTENSIONS, shown)
        wgl = check_extensions(lines, layout, "WGL", WGL_EXTENSIONS, shown)
        extensions = {**gl, **wgl}
        resolved.update((label, count[0]) for label, (_, count) in extensions.items() if isinstance(count, tuple))
        if shown is None:
            check_extension_summary(lines, layout, gl, wgl)
            listed_by_kind = {"GL": sum(l for l, _ in gl.values()), "WGL": sum(l for l, _ in wgl.values())}
        if flags is not None:
            # The same query in both libraries, under the same context.
            for flag, present in flags.items():
                if flag in extensions:
                    expect(extensions[flag][0] == present, f"{flag}: flag and listing differ")
    else:
        expect(not any("Brisel46" in l for l in lines if l not in libraries), "Brisel46.dll reported anyway")
    check_listing(lines, legacy, listed_by_kind, match)

    heading, error = section(lines, r"Last error of Brisel46\.dll \(glGetErrorX\)", required=False)
    if layout["complete"] == "library":
        expect(error == ["  " + EXPECTED_COMPLETE_LAST_ERROR], f"Brisel46.dll's last error shown as {error!r}")
    else:
        expect(heading is None, "a last error of Brisel46.dll without it")
    return lines, found, resolved, extensions


def check_report(command):
    lines, _, _, extensions = check_report_body(run(command, []))
    for label, listed, count in KNOWN_EXTENSIONS:
        expect(extensions[label] == (listed, count), f"{label}: (listed, count) is {extensions[label]}")
    expect(not any(l.startswith("Missing entry points") for l in lines), "missing list without --missing")


def check_seed_missing(lines, found):
    heading, body = section(lines, r"Missing entry points: (\d+)")
    missing_count = len(ENTRIES) - sum(found.values())
    expect(heading == f"Missing entry points: {missing_count}", f"heading {heading!r}")
    by_group = parse_missing(body, lambda label: label in found)
    listed = [name for names in by_group.values() for name in names]
    for group, names in by_group.items():
        expect(all(GROUP_OF.get(n) == group for n in names), f"a name listed under {group!r} is not of it")
    expect(len(listed) == missing_count, f"{len(listed)} names listed for {missing_count} missing")
    expect(listed == sorted(listed, key=ENTRIES.index), "the missing names are not in table order")
    for label, names in GROUPS:
        expect(len(by_group.get(label, [])) == len(names) - found[label], f"{label}: list and count differ")
    for name in KNOWN_MISSING:
        expect(name in listed, f"{name} is not listed as missing")
    for name in KNOWN_RESOLVED:
        expect(name not in listed, f"{name} is listed as missing")
    return set(listed)


def check_complete_missing(lines, layout, resolved, shown_groups, total=EXPECTED_COMPLETE_TOTAL):
    """The complete table's missing list: under each group shown that lacks
    some, exactly the names it lacks, in table order. Returns the names."""
    subject = "Brisel46.dll" if layout["complete"] == "library" else "Brisel46.dll's table"
    heading, body = section(lines, rf"Missing entry points of {re.escape(subject)}, by version and extension: \d+")
    expect(heading.endswith(f": {len(ENTRIES46) - total}"), f"heading {heading!r}")
    by_group = parse_missing(body, lambda label: label in TABLE46)
    expect(list(by_group) == [g for g, _ in GROUPS46 if g in shown_groups and resolved[g] < len(TABLE46[g])],
           "the groups listed are not those shown that lack entry points, in table order")
    for group, names in by_group.items():
        expect(names == [n for n in TABLE46[group] if n in names], f"{group}: names not its own, in its order")
        expect(len(names) == len(TABLE46[group]) - resolved[group], f"{group}: list and count differ")
    return {n for names in by_group.values() for n in names}


def check_missing(command):
    lines, found, resolved, _ = check_report_body(run(command, ["--missing"]))
    seed_missing = check_seed_missing(lines, found)
    missing = check_complete_missing(lines, BOTH, resolved, set(TABLE46))
    expect(len(missing) == len(ENTRIES46) - EXPECTED_COMPLETE_TOTAL, f"{len(missing)} distinct names missing")
    # The complete table begins with the seed's: the same driver leaves the
    # same of them empty.
    expect(missing & set(ENTRIES) == seed_missing, "the libraries differ on the seed table's entries")
    for name in KNOWN_COMPLETE_MISSING:
        expect(name in missing, f"{name} is not listed as missing")
    for name in KNOWN_COMPLETE_RESOLVED:
        expect(name not in missing, f"{name} is listed as missing")


def check_narrowed(command):
    # Each run narrows the extension lists and the missing list to what the
    # whole report says matches; the summary above them stays whole.
    _, _, _, whole = check_report_body(run(command, []))
    cases = {
        "listed": (["--listed"], None, lambda label: whole[label][0]),
        "match in any case": (["--match", "SWAP"], "swap", lambda label: "swap" in label.lower()),
        "both": (["--listed", "--match", "arb_"], "arb_", lambda label: whole[label][0] and "arb_" in label.lower()),
    }
    for name, (args, match, accepts) in cases.items():
        shown = [label for label in whole if accepts(label)]
        try:
            lines, _, resolved, _ = check_report_body(run(command, args + ["--missing"]), shown=shown, match=match)
            check_complete_missing(lines, BOTH, resolved, set(VERSIONS + shown))
        except CheckFailed as failure:
            raise CheckFailed(f"{name} ({' '.join(args)}): {failure}")


def check_help(command):
    for spelling in ("--help", "-h", "/?"):
        result = run(command, [spelling])
        try:
            expect(result.returncode == 0, f"exit code {result.returncode}")
            expect(result.stdout.startswith("Usage: brisel-info"), "no usage line")
            for option in ("--core", "--missing", "--listed", "--match TEXT", "--help, -h, /?", "Exit codes"):
                expect(option in result.stdout, f"usage does not name {option}")
            expect("docs/functions46.md" in result.stdout, "usage does not state the grouping rule")
            expect("Presence flags" not in result.stdout, "printed a report")
            expect(max(map(len, result.stdout.split("\n"))) <= 80, "a usage line is wider than 80 columns")
            expect(result.stderr == "", "unexpected stderr:\n" + result.stderr)
        except CheckFailed as failure:
            raise CheckFailed(f"{spelling}: {failure}")


def check_bad_option(command):
    usage = run(command, ["--help"]).stdout
    cases = {
        "unknown": (["--missing", "--bogus"], "unknown option '--bogus'"),
        "help of another system": (["-?"], "unknown option '-?'"),
        "match without text": (["--match"], "'--match' needs a text"),
        "match with empty text": (["--match", ""], "'--match' needs a text"),
    }
    for name, (args, said) in cases.items():
        result = run(command, args)
        expect(result.returncode == EXIT_USAGE, f"{name}: exit code {result.returncode}, not {EXIT_USAGE}")
        expect(result.stdout == "", f"{name}: report printed despite a bad option")
        expect(said in result.stderr, f"{name}: stderr does not say {said!r}")
        expect(result.stderr.endswith(usage), f"{name}: the usage is not on stderr")


def check_no_display(command):
    # A display no X server listens on: no window can be made.
    number = next(n for n in range(65000, 64000, -1)
                  if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
    result = run(command, [], env=dict(os.environ, DISPLAY=f":{number}"))
    expect(result.returncode == 1, f"exit code {result.returncode}")
    expect(result.stdout == "", "a report without a context")
    said = [l for l in result.stderr.splitlines() if l.startswith("brisel-info:")]
    expect(len(said) == 1 and re.fullmatch(r"brisel-info: [^.]+( \(Windows error \d+\))?\.", said[0]),
           "not one sentence on stderr:\n" + result.stderr)


def check_absent(command, present, absent, impostors):
    """The program beside `present` alone, and beside each impostor under
    the other library's name: the report says why the other is missing and
    is otherwise the present one's, whole."""
    layout = SEED_ONLY if present == "Brisel.dll" else COMPLETE_ONLY
    for name, (impostor, said) in impostors.items():
        result = run_beside(command, [present], ["--missing"], {absent: impostor} if impostor else None)
        try:
            lines, found, resolved, _ = check_report_body(result, layout)
            _, libraries = section(lines, r"Libraries")
            expect(re.fullmatch(rf"  {re.escape(absent)} +{said}", libraries[1 if layout["seed"] else 0]),
                   f"libraries shown as {libraries!r}")
            if layout["seed"]:
                check_seed_missing(lines, found)
                expect(not any(l.startswith("Missing entry points of") for l in lines), "a complete missing list")
            else:
                check_complete_missing(lines, layout, resolved, set(TABLE46))
                expect(not any(l.startswith("Missing entry points:") for l in lines), "a seed missing list")
        except CheckFailed as failure:
            raise CheckFailed(f"{name}: {failure}")


def check_complete_absent(command):
    """Beside Brisel.dll, and beside no Brisel46.dll or a file of that name
    that is not the complete library."""
    check_absent(command, "Brisel.dll", "Brisel46.dll", {
        "none": (None, r"not found beside brisel-info\.exe"),
        "not a DLL": (b"not a library\n", r"beside brisel-info\.exe, but not loadable \(Windows error \d+\)"),
        "Brisel.dll renamed": ("Brisel.dll", rf"beside brisel-info\.exe, but it lacks {ENTRIES46[len(ENTRIES)]}"),
    })


def check_seed_absent(command):
    """Beside Brisel46.dll, and beside no Brisel.dll or a file of that name
    that is not it; the program imports neither library, so it starts."""
    check_absent(command, "Brisel46.dll", "Brisel.dll", {
        "none": (None, r"not found beside brisel-info\.exe"),
        "not a DLL": (b"not a library\n", r"beside brisel-info\.exe, but not loadable \(Windows error \d+\)"),
        "Brisel46.dll renamed": ("Brisel46.dll", rf"beside brisel-info\.exe, but it also exports "
                                                 rf"{ENTRIES46[len(ENTRIES)]}"),
    })


def check_neither(command):
    """Beside no library: the driver's own answers for the complete table,
    under its own exit code; the extensions it lists are those Brisel46.dll
    answers for beside both."""
    _, _, _, with_library = check_report_body(run(command, []))
    result = run_beside(command, [], ["--missing"])
    lines, _, resolved, extensions = check_report_body(result, NEITHER)
    check_complete_missing(lines, NEITHER, resolved, set(TABLE46))
    expect({l: listed for l, (listed, _) in extensions.items()} ==
           {l: listed for l, (listed, _) in with_library.items()},
           "the driver's lists differ from Brisel46.dll's answers")


def check_core(command):
    """--core, beside both libraries (Brisel46.dll's exports make the
    context) and beside Brisel.dll alone (the driver's do)."""
    version, refused = EXPECTED_CORE
    for layout, libraries, maker in ((BOTH, None, "Brisel46.dll's"), (SEED_ONLY, ["Brisel.dll"], "the driver's")):
        result = run(command, ["--core"]) if libraries is None else run_beside(command, libraries, ["--core"])
        try:
            lines, _, _, _ = check_report_body(result, layout, legacy=False)
            _, driver = section(lines, r"Driver")
            expect(any(re.fullmatch(rf"  Version   {re.escape(version)} \(Core Profile\).*", l) for l in driver),
                   f"driver shown as {driver!r}")
            expect(driver[3:] == [f"  Context   {version} core profile",
                                  f"  Made by   {maker} wglCreateContextAttribsARB, asked for {version} core",
                                  f"            {refused}"], f"context shown as {driver[3:]!r}")
        except CheckFailed as failure:
            raise CheckFailed(f"{maker}: {failure}")


def read_docs(page):
    """{group: [names]} of a functions page, from its table and its sections;
    the two must agree."""
    with open(os.path.join(ROOT, "docs", page), encoding="utf-8") as f:
        text = f.read()
    table = {}
    for label, count in re.findall(r"^\| \[([^\]]+)\]\(#[^)]*\) \| (\d+) \|$", text, re.M):
        table[label] = table.get(label, 0) + int(count)
    sections = dict(merged((heading, re.findall(r"^- `(\w+)`$", body, re.M))
                           for heading, body in re.findall(r"^## (.+)\n\n((?:- `\w+`\n)+)", text, re.M)))
    expect(list(table) == list(sections), f"{page}: its table and its sections name other groups")
    expect(all(table[g] == len(sections[g]) for g in table), f"{page}: its table and its sections count otherwise")
    expect("brisel-info" in text.split("| group |")[0], f"{page}: its introduction does not state the rule")
    return sections


def check_docs_groups(command):
    """Every per-group count of the report against the count under the same
    heading of the functions pages: Brisel.dll's groups and docs/functions.md,
    Brisel46.dll's versions and extensions and docs/functions46.md."""
    seed_docs, complete_docs = read_docs("functions.md"), read_docs("functions46.md")
    result = run(command, [])
    expect(result.returncode == 0, f"exit code {result.returncode}, stderr:\n{result.stderr}")
    lines = result.stdout.split("\n")

    _, body = section(lines, r"Entry points by group \(.*\)")
    groups = [(m.group(1), int(m.group(2))) for m in parse_list(body[:-1], r"  (.+?) +\d+ of +(\d+)", "group")]
    expect(groups == [(g, len(n)) for g, n in seed_docs.items()], "Brisel.dll's groups are not docs/functions.md's")

    _, body = section(lines, r"OpenGL versions in Brisel46\.dll \(.*\)")
    body = body[:next((i for i, l in enumerate(body) if "versions fully resolved" in l), len(body))]
    versions = [(m.group(1), int(m.group(2)))
                for m in parse_list(body, r"  (OpenGL \S+) +\d+ of +(\d+)(?:  \(.*\))?", "version")]
    expect(versions == [(g, len(n)) for g, n in complete_docs.items() if g.startswith("OpenGL ")],
           "Brisel46.dll's versions are not docs/functions46.md's")

    docs_sets = {g: set(n) for g, n in complete_docs.items()}
    counted = set()
    for kind in ("GL", "WGL"):
        _, body = section(lines, rf"{kind} extensions in Brisel46\.dll: .*")
        for line in body:
            m = re.fullmatch(r"  (\S+) +(?:listed|not listed) +(?:\d+ of +(\d+)|(.+))", line)
            expect(m, f"an extension line is not in its format: {line!r}")
            label = m.group(1)
            try:
                if m.group(2):
                    expect(label in complete_docs and int(m.group(2)) == len(complete_docs[label]),
                           f"{m.group(2)} functions, docs/functions46.md lists {len(complete_docs.get(label, ()))}")
                    counted.add(label)
                else:
                    check_where(label, m.group(3), docs_sets)
            except CheckFailed as failure:
                raise CheckFailed(f"{label}: {failure}")
    extensions = [g for g in complete_docs if not g.startswith("OpenGL ")]
    expect(counted == set(extensions), "the extensions counted are not those with a section in docs/functions46.md: "
                                       f"{sorted(counted ^ set(extensions))[:5]}")


CASES = {
    "report": check_report,
    "missing": check_missing,
    "narrowed": check_narrowed,
    "help": check_help,
    "bad_option": check_bad_option,
    "no_display": check_no_display,
    "complete_absent": check_complete_absent,
    "seed_absent": check_seed_absent,
    "neither": check_neither,
    "core": check_core,
    "docs_groups": check_docs_groups,
}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in CASES:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        CASES[sys.argv[1]](sys.argv[2:])
    except CheckFailed as failure:
        print(f"brisel-info {sys.argv[1]}: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
