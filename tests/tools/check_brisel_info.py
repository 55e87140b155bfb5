#!/usr/bin/env python3
"""Runs brisel-info under Wine and checks what it prints.

    check_brisel_info.py CASE LAUNCHER... brisel-info.exe

CASE is one of report, missing, help, bad_option, no_display. The expected
flags and groups are read from the same generated lists the program is
built from, so the check follows the table when it changes.
"""

import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Mesa llvmpipe under Wine, on both architectures.
EXPECTED_TOTAL = "565 of 1086 entry points resolved"
EXPECTED_LAST_ERROR = "Failed to install extension <glStringMarkerGREMEDY>"
KNOWN_PRESENT = ("GL_ARB_multitexture", "GL_ARB_vertex_buffer_object", "GL_ARB_shader_objects", "WGL_ARB_pbuffer")
KNOWN_MISSING = ("glStringMarkerGREMEDY", "glDepthBoundsEXT")
KNOWN_RESOLVED = ("glCreateProgram", "glBlendColor", "glActiveTextureARB")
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


def run(command, args, env=None):
    result = subprocess.run(command + args, capture_output=True, text=True, timeout=600, env=env)
    expect(result.returncode != EXIT_LAUNCHER_FAILED,
           "the launcher could not run the program:\n" + result.stderr)
    return result


def section(lines, heading_pattern):
    """The lines after the first heading matching the pattern, up to a blank line."""
    for i, line in enumerate(lines):
        if re.fullmatch(heading_pattern, line):
            body = []
            for rest in lines[i + 1:]:
                if not rest:
                    break
                body.append(rest)
            return line, body
    raise CheckFailed(f"no section headed {heading_pattern!r}")


def check_report_body(result):
    expect(result.returncode == 0, f"exit code {result.returncode}, stderr:\n{result.stderr}")
    expect(result.stderr == "", "unexpected stderr:\n" + result.stderr)
    expect("\r" not in result.stdout, "carriage returns in the output")
    lines = result.stdout.split("\n")
    expect(max(map(len, lines)) <= 80, "a line is wider than 80 columns")

    _, driver = section(lines, r"Driver")
    for field in ("Vendor", "Renderer", "Version"):
        expect(any(re.fullmatch(rf"  {field} +\S.*", l) and not l.endswith("(none)") for l in driver),
               f"no {field} line with a value")

    heading, flag_lines = section(lines, r"Presence flags: \d+ of \d+ present")
    parsed = [re.fullmatch(r"  (\w+) +(yes|no)", l) for l in flag_lines]
    expect(all(parsed), "a flag line is not '<name> yes|no'")
    expect([m.group(1) for m in parsed] == FLAGS, "the flags are not the library's 44, in order")
    expect(len({m.start(2) for m in parsed}) == 1, "the yes/no column is not aligned")
    answers = {m.group(1): m.group(2) for m in parsed}
    for name in KNOWN_PRESENT:
        expect(answers[name] == "yes", f"{name} is not reported present")
    yes = sum(a == "yes" for a in answers.values())
    expect(heading == f"Presence flags: {yes} of {len(FLAGS)} present", "the flag summary does not add up")

    heading, group_lines = section(lines, r"Entry points by group \((.*)\)")
    # This toolchain's forwarders must be readable: falling back to asking
    # the driver here means the slot reader broke.
    expect(heading == "Entry points by group (read from Brisel's slots)", "not read from the slots: " + heading)
    expect(group_lines[-1] == EXPECTED_TOTAL, f"total line is {group_lines[-1]!r}")
    parsed = [re.fullmatch(r"  (.+?) +(\d+) of +(\d+)", l) for l in group_lines[:-1]]
    expect(all(parsed), "a group line is not '<label> N of M'")
    expect([(m.group(1), int(m.group(3))) for m in parsed] == [(l, c) for l, _, c in GROUPS],
           "the groups are not the table's, in order, with their sizes")
    expect(len({m.end(3) for m in parsed}) == 1, "the counts are not aligned")
    found = {m.group(1): int(m.group(2)) for m in parsed}
    expect(all(found[l] <= c for l, _, c in GROUPS), "a group resolves more than it holds")
    expect(f"{sum(found.values())} of {len(ENTRIES)} entry points resolved" == EXPECTED_TOTAL,
           "the groups do not add up to the total")

    _, error = section(lines, r"Last error \(glGetErrorX\)")
    expect(error == ["  " + EXPECTED_LAST_ERROR], f"last error shown as {error!r}")
    return lines, found


def check_report(command):
    lines, _ = check_report_body(run(command, []))
    expect(not any(l.startswith("Missing entry points") for l in lines), "missing list without --missing")


def check_missing(command):
    lines, found = check_report_body(run(command, ["--missing"]))
    heading, body = section(lines, r"Missing entry points: (\d+)")
    missing_count = len(ENTRIES) - sum(found.values())
    expect(heading == f"Missing entry points: {missing_count}", f"heading {heading!r}")
    listed, group = [], None
    for line in body:
        if m := re.fullmatch(r"  (\S.*)", line):
            group = m.group(1)
        elif m := re.fullmatch(r"    (gl\w+)", line):
            expect(GROUP_OF.get(m.group(1)) == group, f"{m.group(1)} listed under {group!r}")
            listed.append(m.group(1))
        else:
            raise CheckFailed(f"unexpected line in the missing list: {line!r}")
    expect(len(listed) == missing_count, f"{len(listed)} names listed for {missing_count} missing")
    expect(listed == sorted(listed, key=ENTRIES.index), "the missing names are not in table order")
    for label, _, count in GROUPS:
        expect(sum(GROUP_OF[n] == label for n in listed) == count - found[label], f"{label}: list and count differ")
    for name in KNOWN_MISSING:
        expect(name in listed, f"{name} is not listed as missing")
    for name in KNOWN_RESOLVED:
        expect(name not in listed, f"{name} is listed as missing")


def check_help(command):
    result = run(command, ["--help"])
    expect(result.returncode == 0, f"exit code {result.returncode}")
    expect(result.stdout.startswith("Usage: brisel-info"), "no usage line")
    expect("--missing" in result.stdout, "usage does not name --missing")
    expect("Presence flags" not in result.stdout, "--help printed a report")
    expect(result.stderr == "", "unexpected stderr:\n" + result.stderr)


def check_bad_option(command):
    result = run(command, ["--missing", "--bogus"])
    expect(result.returncode not in (0, 1), f"exit code {result.returncode}, not a usage error")
    expect(result.stdout == "", "report printed despite a bad option")
    expect("unknown option '--bogus'" in result.stderr, "stderr does not name the bad option")
    expect("Usage: brisel-info" in result.stderr, "no usage on stderr")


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


CASES = {
    "report": check_report,
    "missing": check_missing,
    "help": check_help,
    "bad_option": check_bad_option,
    "no_display": check_no_display,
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
