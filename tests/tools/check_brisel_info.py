#!/usr/bin/env python3
"""Runs brisel-info under Wine and checks what it prints.

    check_brisel_info.py CASE LAUNCHER... brisel-info.exe

CASE is one of report, missing, narrowed, help, bad_option, no_display,
complete_absent. The expected flags, groups, versions and extensions are read
from the same generated lists the program is built from, so the check follows
the tables when they change.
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
# The last entry of the complete table, and one the driver lacks.
EXPECTED_COMPLETE_LAST_ERROR = "Failed to install extension <wglWaitForSbcOML>"
# Every version up to the context's own is whole; of 4.6 only
# glPolygonOffsetClamp, which ARB_polygon_offset_clamp brings.
EXPECTED_VERSION_RESOLVED = {"OpenGL 4.6": 1}
# Registry extensions the driver lists (its GL list holds names of GLES and
# of no registry too).
EXPECTED_LISTED = {"GL": 288, "WGL": 16}
# (extension, listed, resolved): what modern programs and context creation need.
KNOWN_EXTENSIONS = (
    ("GL_ARB_vertex_array_object", True, 4),
    ("GL_ARB_direct_state_access", True, 97),
    ("GL_KHR_debug", True, 10),
    ("GL_ARB_gl_spirv", True, 1),
    ("GL_ARB_bindless_texture", False, 0),
    ("WGL_ARB_create_context", True, 1),
    ("WGL_ARB_pixel_format", True, 3),
    ("WGL_EXT_swap_control", True, 2),
    ("WGL_NV_DX_interop", False, 0),
)
# Under 4.5 the core 4.6 names stay empty while their ARB aliases resolve.
KNOWN_COMPLETE_MISSING = ("glSpecializeShader", "glMultiDrawArraysIndirectCount", "glGetTextureHandleARB",
                          "wglWaitForSbcOML")
KNOWN_COMPLETE_RESOLVED = ("glGenVertexArrays", "glCreateBuffers", "glDebugMessageCallback", "glSpecializeShaderARB",
                           "wglCreateContextAttribsARB", "wglChoosePixelFormatARB", "wglSwapIntervalEXT")
EXIT_LAUNCHER_FAILED = 125


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def read_inc(relative, pattern):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return [m.groups() for m in re.finditer(pattern, f.read(), re.M)]


FLAGS = [name for (name,) in read_inc("include/brisel_presence_flags.inc", r"^PRESENCE_FLAG\((\w+)\)")]
GROUPS = [(label, int(first), int(count))
          for label, first, count in read_inc("src/generated/brisel/entry_groups.inc",
                                              r'^ENTRY_GROUP\("([^"]+)", (\d+), (\d+)\)')]
ENTRIES = [name for (name,) in read_inc("src/generated/brisel/entry_points.inc", r"^ENTRY_POINT\([^,]+, (\w+),")]
GROUP_OF = {ENTRIES[i]: label for label, first, count in GROUPS for i in range(first, first + count)}

ENTRIES46 = [name for (name,) in read_inc("src/generated/brisel46/entry_points.inc", r"^ENTRY_POINT\([^,]+, (\w+),")]
# Label -> the names it requires, in the registry's order.
REGISTRY = {label: [ENTRIES46[int(i)] for i in members.split(", ")[1:]]
            for label, members in read_inc("src/generated/brisel46/registry_groups.inc",
                                           r'^REGISTRY_GROUP\("([^"]+)", (\d+(?:, \d+)*)\)')}
VERSIONS = [label for label in REGISTRY if label.startswith("OpenGL ")]
GL_EXTENSIONS = [label for label in REGISTRY if label.startswith("GL_")]
WGL_EXTENSIONS = [label for label in REGISTRY if label.startswith("WGL_")]
ABSENT = r"(not found beside brisel-info\.exe|beside brisel-info\.exe, but .+)"


def run(command, args, env=None):
    result = subprocess.run(command + args, capture_output=True, text=True, timeout=600, env=env)
    expect(result.returncode != EXIT_LAUNCHER_FAILED,
           "the launcher could not run the program:\n" + result.stderr)
    return result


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


def check_seed_part(lines):
    """Brisel.dll's part: flags, table groups, last error. Returns the
    flags' answers and each group's resolved count."""
    heading, flag_lines = section(lines, r"Presence flags: \d+ of \d+ present")
    parsed = parse_list(flag_lines, r"  (\w+) +(yes|no)", "flag")
    expect([m.group(1) for m in parsed] == FLAGS, "the flags are not the library's 44, in order")
    expect(len({m.start(2) for m in parsed}) == 1, "the yes/no column is not aligned")
    answers = {m.group(1): m.group(2) == "yes" for m in parsed}
    for name in KNOWN_PRESENT:
        expect(answers[name], f"{name} is not reported present")
    expect(heading == f"Presence flags: {sum(answers.values())} of {len(FLAGS)} present",
           "the flag summary does not add up")

    heading, group_lines = section(lines, r"Entry points by group \((.*)\)")
    # This toolchain's forwarders must be readable: falling back to asking
    # the driver here means the slot reader broke.
    expect(heading == "Entry points by group (read from Brisel's slots)", "not read from the slots: " + heading)
    expect(group_lines[-1] == EXPECTED_TOTAL, f"total line is {group_lines[-1]!r}")
    parsed = parse_list(group_lines[:-1], r"  (.+?) +(\d+) of +(\d+)", "group")
    expect([(m.group(1), int(m.group(3))) for m in parsed] == [(l, c) for l, _, c in GROUPS],
           "the groups are not the table's, in order, with their sizes")
    expect(len({m.end(3) for m in parsed}) == 1, "the counts are not aligned")
    found = {m.group(1): int(m.group(2)) for m in parsed}
    expect(all(found[l] <= c for l, _, c in GROUPS), "a group resolves more than it holds")
    expect(f"{sum(found.values())} of {len(ENTRIES)} entry points resolved" == EXPECTED_TOTAL,
           "the groups do not add up to the total")

    _, error = section(lines, r"Last error of Brisel\.dll \(glGetErrorX\)")
    expect(error == ["  " + EXPECTED_LAST_ERROR], f"last error shown as {error!r}")
    return answers, found


def check_versions(lines):
    """The complete library's OpenGL versions: {label: resolved}."""
    heading, body = section(lines, r"OpenGL versions in Brisel46\.dll \((.*)\)")
    expect(heading == "OpenGL versions in Brisel46.dll (read from Brisel46's slots)",
           "not read from the slots: " + heading)
    parsed = parse_list(body[:-1], r"  (OpenGL \d\.\d) +(\d+) of +(\d+)", "version")
    expect([(m.group(1), int(m.group(3))) for m in parsed] == [(v, len(REGISTRY[v])) for v in VERSIONS],
           "the versions are not the registry's 1.2 to 4.6, in order, with their sizes")
    expect(len({m.end(3) for m in parsed}) == 1, "the version counts are not aligned")
    resolved = {m.group(1): int(m.group(2)) for m in parsed}
    whole = sum(resolved[v] == len(REGISTRY[v]) for v in VERSIONS)
    expect(body[-1] == f"{whole} of {len(VERSIONS)} versions fully resolved", f"version total is {body[-1]!r}")
    for version in VERSIONS:
        expected = EXPECTED_VERSION_RESOLVED.get(version, len(REGISTRY[version]))
        expect(resolved[version] == expected, f"{version}: {resolved[version]} resolved, not {expected}")
    return resolved


def check_extensions(lines, kind, labels, shown):
    """One of the complete library's extension lists: {label: (listed, resolved)}
    of the lines shown, which must be `shown` (all of them when it is None),
    and the count the heading says the driver lists."""
    heading, body = section(lines, rf"{kind} extensions in Brisel46\.dll: .*")
    m = re.fullmatch(rf"{kind} extensions in Brisel46\.dll: (\d+) of (\d+) listed by the driver(?:, (\d+) shown)?",
                     heading)
    expect(m, f"heading {heading!r}")
    parsed = parse_list(body, r"  (\S+) +(listed|not listed) +(\d+) of +(\d+)", f"{kind} extension")
    expect(len({p.end(4) for p in parsed}) <= 1, f"the {kind} extension counts are not aligned")
    coverage = {}
    for p in parsed:
        label, listed, found, count = p.group(1), p.group(2) == "listed", int(p.group(3)), int(p.group(4))
        expect(label in REGISTRY and count == len(REGISTRY[label]),
               f"{label}: not a registry extension of {count} entry points")
        expect(found <= count, f"{label} resolves more than it requires")
        coverage[label] = (listed, found)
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
        expect(int(m.group(1)) == EXPECTED_LISTED[kind], f"{kind}: {m.group(1)} listed, not {EXPECTED_LISTED[kind]}")
    return coverage


def check_extension_summary(lines, gl, wgl):
    """The summary's counts against the details of every extension."""
    heading, body = section(lines, r"Extensions in Brisel46\.dll +GL +WGL")
    rows = {}
    for p in parse_list(body, r"  (.*?\S) +(\d+) +(\d+)", "summary"):
        rows[p.group(1)] = (int(p.group(2)), int(p.group(3)))
    for column, coverage in enumerate((gl, wgl)):
        def count(test):
            return sum(1 for label, (listed, found) in coverage.items() if test(listed, found, len(REGISTRY[label])))
        expected = {
            "in the registry": len(coverage),
            "listed by the driver": count(lambda l, f, c: l),
            "  with all their entry points resolved": count(lambda l, f, c: l and c and f == c),
            "  with part of their entry points resolved": count(lambda l, f, c: l and 0 < f < c),
            "  with none of their entry points resolved": count(lambda l, f, c: l and c and f == 0),
            "  with no entry points": count(lambda l, f, c: l and c == 0),
            "not listed, with entry points resolved": count(lambda l, f, c: not l and f),
        }
        expect(list(rows) == list(expected), f"summary rows are {list(rows)}")
        for what, value in expected.items():
            expect(rows[what][column] == value, f"summary {what.strip()!r}: {rows[what][column]}, details say {value}")
    # Wine asks Mesa for every function of an extension the driver lists.
    for what in ("  with part of their entry points resolved", "  with none of their entry points resolved"):
        expect(rows[what] == (0, 0), f"{what.strip()}: {rows[what]}")


def check_report_body(result, shown=None):
    """The whole report of a run with both libraries, its extension lists
    showing `shown` (None: all). Returns the lines, the seed's group counts,
    each registry group's resolved count, and each extension's (listed,
    resolved)."""
    expect(result.returncode == 0, f"exit code {result.returncode}, stderr:\n{result.stderr}")
    expect(result.stderr == "", "unexpected stderr:\n" + result.stderr)
    expect("\r" not in result.stdout, "carriage returns in the output")
    lines = result.stdout.split("\n")
    expect(max(map(len, lines)) <= 80, "a line is wider than 80 columns")

    _, driver = section(lines, r"Driver")
    for field in ("Vendor", "Renderer", "Version"):
        expect(any(re.fullmatch(rf"  {field} +\S.*", l) and not l.endswith("(none)") for l in driver),
               f"no {field} line with a value")

    _, libraries = section(lines, r"Libraries")
    expect(libraries == [f"  Brisel.dll     {EXPECTED_TOTAL}",
                         f"  Brisel46.dll  {EXPECTED_COMPLETE_TOTAL} of {len(ENTRIES46)} entry points resolved"],
           f"libraries shown as {libraries!r}")

    flags, found = check_seed_part(lines)
    resolved = check_versions(lines)
    gl = check_extensions(lines, "GL", GL_EXTENSIONS, shown)
    wgl = check_extensions(lines, "WGL", WGL_EXTENSIONS, shown)
    extensions = {**gl, **wgl}
    resolved.update((label, found_here) for label, (_, found_here) in extensions.items())
    if shown is None:
        check_extension_summary(lines, gl, wgl)
    # The same query in both libraries, under the same context.
    for flag, present in flags.items():
        if flag in extensions:
            expect(extensions[flag][0] == present, f"{flag}: flag and listing differ")
    _, error = section(lines, r"Last error of Brisel46\.dll \(glGetErrorX\)")
    expect(error == ["  " + EXPECTED_COMPLETE_LAST_ERROR], f"Brisel46.dll's last error shown as {error!r}")
    return lines, found, resolved, extensions


def check_report(command):
    lines, _, _, extensions = check_report_body(run(command, []))
    for label, listed, found in KNOWN_EXTENSIONS:
        expect(extensions[label] == (listed, found), f"{label}: (listed, resolved) is {extensions[label]}")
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
    for label, _, count in GROUPS:
        expect(len(by_group.get(label, [])) == count - found[label], f"{label}: list and count differ")
    for name in KNOWN_MISSING:
        expect(name in listed, f"{name} is not listed as missing")
    for name in KNOWN_RESOLVED:
        expect(name not in listed, f"{name} is listed as missing")
    return set(listed)


def check_complete_missing(lines, resolved, shown_groups):
    """Brisel46.dll's missing list: under each group shown that lacks some,
    exactly the names it lacks. Returns the names, each once."""
    heading, body = section(lines, r"Missing entry points of Brisel46\.dll: \d+, by version and extension")
    expect(heading.startswith(f"Missing entry points of Brisel46.dll: {len(ENTRIES46) - EXPECTED_COMPLETE_TOTAL},"),
           f"heading {heading!r}")
    by_group = parse_missing(body, lambda label: label in REGISTRY)
    expect(list(by_group) == [g for g in shown_groups if resolved[g] < len(REGISTRY[g])],
           "the groups listed are not those shown that lack entry points, in registry order")
    for group, names in by_group.items():
        expect(names == [n for n in REGISTRY[group] if n in names], f"{group}: names not its own, in its order")
        expect(len(names) == len(REGISTRY[group]) - resolved[group], f"{group}: list and count differ")
    missing = {n for names in by_group.values() for n in names}
    # An entry is missing under every group that requires it, or under none.
    for group in shown_groups:
        lacking = sum(n in missing for n in REGISTRY[group])
        expect(lacking == len(REGISTRY[group]) - resolved[group], f"{group}: its names and its count differ")
    return missing


def check_missing(command):
    lines, found, resolved, _ = check_report_body(run(command, ["--missing"]))
    seed_missing = check_seed_missing(lines, found)
    missing = check_complete_missing(lines, resolved, list(REGISTRY))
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
        "listed": (["--listed"], lambda label: whole[label][0]),
        "match in any case": (["--match", "SWAP"], lambda label: "swap" in label.lower()),
        "both": (["--listed", "--match", "arb_"], lambda label: whole[label][0] and "arb_" in label.lower()),
    }
    for name, (args, accepts) in cases.items():
        shown = [label for label in whole if accepts(label)]
        try:
            lines, _, resolved, _ = check_report_body(run(command, args + ["--missing"]), shown)
            check_complete_missing(lines, resolved, VERSIONS + shown)
        except CheckFailed as failure:
            raise CheckFailed(f"{name} ({' '.join(args)}): {failure}")


def check_help(command):
    result = run(command, ["--help"])
    expect(result.returncode == 0, f"exit code {result.returncode}")
    expect(result.stdout.startswith("Usage: brisel-info"), "no usage line")
    for option in ("--missing", "--listed", "--match TEXT"):
        expect(option in result.stdout, f"usage does not name {option}")
    expect("Presence flags" not in result.stdout, "--help printed a report")
    expect(result.stderr == "", "unexpected stderr:\n" + result.stderr)


def check_bad_option(command):
    cases = {
        "unknown": (["--missing", "--bogus"], "unknown option '--bogus'"),
        "match without text": (["--match"], "'--match' needs a text"),
        "match with empty text": (["--match", ""], "'--match' needs a text"),
    }
    for name, (args, said) in cases.items():
        result = run(command, args)
        expect(result.returncode not in (0, 1), f"{name}: exit code {result.returncode}, not a usage error")
        expect(result.stdout == "", f"{name}: report printed despite a bad option")
        expect(said in result.stderr, f"{name}: stderr does not say {said!r}")
        expect("Usage: brisel-info" in result.stderr, f"{name}: no usage on stderr")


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


def check_complete_absent(command):
    """A copy of the program beside Brisel.dll, and beside no Brisel46.dll or
    a file of that name that is not the complete library: the report says
    so and is otherwise Brisel.dll's, whole."""
    launcher, program = command[:-1], command[-1]
    build = os.path.dirname(program)
    cases = {
        "none": (None, r"not found beside brisel-info\.exe"),
        "not a DLL": (b"not a library\n", r"beside brisel-info\.exe, but not loadable \(Windows error \d+\)"),
        "Brisel.dll renamed": (os.path.join(build, "Brisel.dll"),
                               rf"beside brisel-info\.exe, but it lacks {ENTRIES46[len(ENTRIES)]}"),
    }
    for name, (impostor, said) in cases.items():
        with tempfile.TemporaryDirectory(prefix="brisel-info-") as folder:
            for file in ("brisel-info.exe", "Brisel.dll"):
                shutil.copy(os.path.join(build, file), folder)
            target = os.path.join(folder, "Brisel46.dll")
            if isinstance(impostor, bytes):
                with open(target, "wb") as f:
                    f.write(impostor)
            elif impostor:
                shutil.copy(impostor, target)
            result = run(launcher + [os.path.join(folder, "brisel-info.exe")], ["--missing"])
        try:
            expect(result.returncode == 0, f"exit code {result.returncode}, stderr:\n{result.stderr}")
            lines = result.stdout.split("\n")
            _, libraries = section(lines, r"Libraries")
            expect(len(libraries) == 2 and libraries[0] == f"  Brisel.dll     {EXPECTED_TOTAL}" and
                   re.fullmatch(r"  Brisel46\.dll  " + said, libraries[1]), f"libraries shown as {libraries!r}")
            expect(re.fullmatch(r"  Brisel46\.dll  " + ABSENT, libraries[1]), "an absence the pattern misses")
            expect(not any("Brisel46" in l for l in lines if l not in libraries), "Brisel46.dll reported anyway")
            _, found = check_seed_part(lines)
            check_seed_missing(lines, found)
        except CheckFailed as failure:
            raise CheckFailed(f"{name}: {failure}")


CASES = {
    "report": check_report,
    "missing": check_missing,
    "narrowed": check_narrowed,
    "help": check_help,
    "bad_option": check_bad_option,
    "no_display": check_no_display,
    "complete_absent": check_complete_absent,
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
