#!/usr/bin/env python3
"""The READMEs' counts against the tables they describe.

    readme_counts.py --source ROOT

Each count README.md and docs/bundle-readme.md state of the libraries
(functions of each, core and extension functions, extensions, GL and WGL
functions, exports, presence flags, the flags' first and last names) is
worked out from the tables: gen/entry_points.txt, gen/complete_entry_points.txt,
gen/presence_flags.txt and the module definitions under src/generated/. A
claim marked required must be in the file; any other is checked where the
file makes it. Then each of a few README texts with one count wrong must be
refused, so that a pattern that stopped matching cannot pass unseen.
"""

import argparse
import os
import re
import sys

CORE_GROUP = re.compile(r"OpenGL \d")


def table(path):
    """[(group, [names])] of an entry-point list, in order."""
    groups = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = re.fullmatch(r"\[(.+)\]", line)
            if m:
                groups.append((m.group(1), []))
            elif not groups:
                raise SystemExit("%s: %s comes before any group" % (path, line))
            else:
                groups[-1][1].append(line)
    return groups


def listed(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def exports(path):
    """The names a module definition exports."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    body = text.split("EXPORTS", 1)[1]
    return [line.split()[0].split("@")[0] for line in body.splitlines() if line.strip() and not line.startswith(";")]


def figures(source):
    """Every count the READMEs may state, from the tables, with the faults
    among the tables themselves (the two architectures' exports differ, say)."""
    gen = os.path.join(source, "gen")
    brisel = table(os.path.join(gen, "entry_points.txt"))
    complete = table(os.path.join(gen, "complete_entry_points.txt"))
    flags = listed(os.path.join(gen, "presence_flags.txt"))
    names = [n for _, group in brisel for n in group]
    names46 = names + [n for _, group in complete for n in group]
    wgl = [n for n in names46 if n.startswith("wgl")]
    faults = []
    counted = {}
    for library, table_names in (("brisel", names), ("brisel46", names46)):
        per_arch = {}
        for arch in ("win32", "win64"):
            path = os.path.join(source, "src", "generated", library, "%s_%s.def" % (library, arch))
            per_arch[arch] = exports(path)
        if sorted(per_arch["win32"]) != sorted(per_arch["win64"]):
            faults.append("%s: the win32 and win64 module definitions export different names" % library)
        exported = per_arch["win64"]
        flag_exports = sorted(n for n in exported if n.startswith("Has"))
        if flag_exports != sorted("Has" + f for f in flags):
            faults.append("%s: the exported flags are not gen/presence_flags.txt's" % library)
        missing = sorted(set(table_names) - set(exported))
        if missing:
            faults.append("%s exports no %s" % (library, ", ".join(missing[:5])))
        # Brisel46's exports for the glad headers: the names glad gives them.
        glad = [n for n in exported if n.startswith(("GLAD_", "briselGlad")) or n == "GLVersion"]
        counted[library] = (len(exported), len(exported) - len(table_names) - len(flags) - len(glad),
                            sum(n.startswith("briselGlad") for n in glad),
                            sum(not n.startswith("briselGlad") for n in glad))
    f = {
        "core": sum(len(g) for name, g in brisel if CORE_GROUP.match(name)),
        "extension functions": sum(len(g) for name, g in brisel if not CORE_GROUP.match(name)),
        "extensions": sum(1 for name, _ in brisel if not CORE_GROUP.match(name)),
        "Brisel functions": len(names),
        "Brisel46 functions": len(names46),
        "Brisel46 GL functions": len(names46) - len(wgl),
        "WGL functions": len(wgl),
        "presence flags": len(flags),
        "first flag": "Has" + flags[0],
        "last flag": "Has" + flags[-1],
        "Brisel exports": counted["brisel"][0],
        "Brisel utilities": counted["brisel"][1],
        "Brisel46 exports": counted["brisel46"][0],
        "Brisel46 utilities": counted["brisel46"][1],
        "glad load calls": counted["brisel46"][2],
        "glad variables": counted["brisel46"][3],
    }
    if counted["brisel"][2:] != (0, 0):
        faults.append("brisel exports what only Brisel46 has for the glad headers")
    return f, faults


# (required in README.md, required in docs/bundle-readme.md, pattern, the
# figure of each group). The text is read with its whitespace folded.
CLAIMS = [
    (True, True, r"the (\d+) functions of OpenGL 1\.2 to 2\.0 and (\d+) functions of (\d+) ARB, EXT and vendor "
                 r"extensions \((\d+) entry points\)",
     ["core", "extension functions", "extensions", "Brisel functions"]),
    (True, True, r"every GL extension \((\d+) GL functions\),? and every WGL extension function \((\d+)\), (\d+) "
                 r"entry points", ["Brisel46 GL functions", "WGL functions", "Brisel46 functions"]),
    (True, False, r"`(Has\w+)\(\)` (?:…|\.\.\.) `(Has\w+)\(\)`: (\d+) presence flags",
     ["first flag", "last flag", "presence flags"]),
    (True, False, r"\| exports \| (\d+): the (\d+) functions, (\d+) presence flags and (\d+) utilities \| "
                  r"(\d+): the (\d+) functions, (\d+) presence flags, (\d+) utilities, and for the glad headers "
                  r"(\d+) load calls and (\d+) variables \|",
     ["Brisel exports", "Brisel functions", "presence flags", "Brisel utilities",
      "Brisel46 exports", "Brisel46 functions", "presence flags", "Brisel46 utilities",
      "glad load calls", "glad variables"]),
    (False, False, r"declares `Brisel\.dll`'s (\d+)", ["Brisel functions"]),
    (False, False, r"declares `Brisel46\.dll`'s (\d+)", ["Brisel46 functions"]),
    (False, False, r"the (\d+) flagged extensions", ["presence flags"]),
    (False, False, r"\d+ of (\d+) on Mesa", ["Brisel functions"]),
]
# Counts that may appear anywhere, each of which must be one of the figures named.
ANYWHERE = [
    (r"\b(\d+) entry points\b", ["Brisel functions", "Brisel46 functions"]),
    (r"\b(\d+) GL functions\b", ["Brisel46 GL functions"]),
    (r"\b(\d+) presence flags\b", ["presence flags"]),
    (r"\b(\d+) (?:exported names|exports)\b", ["Brisel exports", "Brisel46 exports"]),
]


def check_text(text, label, bundle_readme, f):
    text = " ".join(text.split())
    faults = []
    for required_here, required_in_bundle, pattern, wanted in CLAIMS:
        found = list(re.finditer(pattern, text))
        if not found and (required_in_bundle if bundle_readme else required_here):
            faults.append("%s no longer says %r (expected with %s)"
                          % (label, pattern, ", ".join("%s %s" % (w, f[w]) for w in wanted)))
        for m in found:
            for said, what in zip(m.groups(), wanted):
                if said != str(f[what]):
                    faults.append("%s says %s where the tables give %s %s: ...%s..."
                                  % (label, said, what, f[what], m.group(0)))
    for pattern, allowed in ANYWHERE:
        for m in re.finditer(pattern, text):
            if m.group(1) not in {str(f[a]) for a in allowed}:
                faults.append("%s says %r; the tables give %s"
                              % (label, m.group(0), ", ".join("%s %s" % (a, f[a]) for a in allowed)))
    return faults


def wrong_counts(readme, f):
    """README texts each with one count or name made wrong, as an edit of the
    tables would leave it: (what changed, text)."""
    cases = []
    for what, old, new in [
        ("core functions", "the %d functions of OpenGL 1.2" % f["core"], "the %d functions of OpenGL 1.2" % (f["core"] + 1)),
        ("extensions", "of %d ARB, EXT" % f["extensions"], "of %d ARB, EXT" % (f["extensions"] - 1)),
        ("WGL functions", "function (%d)" % f["WGL functions"], "function (%d)" % (f["WGL functions"] + 2)),
        ("first flag", "`%s()` …" % f["first flag"], "`HasGL_ARB_multitexture()` …"),
        ("exports", "| %d: the" % f["Brisel exports"], "| %d: the" % (f["Brisel exports"] - 5)),
        ("a stray count of entry points", "(%d entry points)" % f["Brisel functions"], "(1000 entry points)"),
    ]:
        if old not in readme:
            raise SystemExit("readme_counts: the README has no %r to make wrong" % old)
        cases.append((what, readme.replace(old, new, 1)))
    return cases


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True)
    opts = ap.parse_args()
    f, faults = figures(opts.source)
    texts = {}
    for name, bundle_readme in (("README.md", False), (os.path.join("docs", "bundle-readme.md"), True)):
        with open(os.path.join(opts.source, name), encoding="utf-8") as fh:
            texts[name] = fh.read()
        faults += check_text(texts[name], name, bundle_readme, f)
    if not faults:
        for what, text in wrong_counts(texts["README.md"], f):
            if not check_text(text, "README.md", False, f):
                faults.append("a README with the %s wrong passes the check" % what)
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("readme_counts: README.md and docs/bundle-readme.md state the tables' counts: %s"
          % ", ".join("%s %s" % kv for kv in f.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
