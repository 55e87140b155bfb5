#!/usr/bin/env python3
"""Reads a built Brisel DLL with the toolchain's objdump and checks it.

    check_dll.py --objdump OBJDUMP --dll Brisel.dll --gen GEN_DIR --glext GL/glext.h CHECK
    check_dll.py --objdump OBJDUMP --exe PROGRAM.exe --call NAME... probe

CHECK is one of
  exports  the export table: exactly the expected names, ordinals 1..N in
           ascending byte order of the names, functions only, nothing forwarded
           or decorated;
  imports  system DLLs only, and from opengl32 exactly the driver entries it
           uses, from ntdll exactly RtlDllShutdownInProgress;
  code     every forwarder's machine code: a single jump through its own
           slot, the slots one after another in table order in writable data,
           each with a base relocation; what each slot holds in the image is a
           stub of the library's that zeroes eax and returns, popping exactly
           the forwarder's argument bytes: no call, no frame, no x87;
  probe    a program linked with the import library imports the names it
           calls, undecorated, from Brisel.dll.

The expected names come from gen/entry_points.txt and gen/presence_flags.txt,
the argument sizes from glext.h's prototypes, not from the generated module
definition files: a fault of the generator shows here.
"""

import argparse
import collections
import re
import subprocess
import sys

UTILITIES = ("glExtensionSupported", "glGetErrorX", "glVersion", "glVendor", "glRenderer")
FORWARDER_COUNT = 1086
FLAG_COUNT = 44
EXPORT_COUNT = FORWARDER_COUNT + FLAG_COUNT + len(UTILITIES)

# Fixed points of the ordinal numbering, which follows byte order: a
# case-blind sort would put glVertexAttrib4bv before glVertexAttrib4Nbv.
FIXED_ORDINALS = {
    "glActiveStencilFaceEXT": 45,
    "glExtensionSupported": 245,
    "glGetErrorX": 347,
    "glRenderer": 675,
    "glVendor": 889,
    "glVersion": 890,
    "glVertexAttrib4Nbv": 960,
    "glVertexAttrib4bv": 974,
    "glWriteMaskEXT": 1135,
}

# How many forwarders take how many 4-byte argument units on 32-bit Windows.
UNIT_HISTOGRAM = {0: 16, 1: 195, 2: 311, 3: 271, 4: 117, 5: 61, 6: 38, 7: 26, 8: 11,
                  9: 17, 10: 8, 11: 7, 12: 2, 13: 3, 14: 1, 15: 1, 20: 1}

# Scalar parameter types of the prototypes, by 4-byte stack units on 32-bit
# Windows, where GLhandleARB is an unsigned int and the pointer-sized
# integers are 4 bytes. Pointers count one; a type missing here stops the check.
TYPE_UNITS = {
    "GLdouble": 2, "GLclampd": 2,
    "GLenum": 1, "GLboolean": 1, "GLbitfield": 1, "GLbyte": 1, "GLubyte": 1,
    "GLshort": 1, "GLushort": 1, "GLint": 1, "GLuint": 1, "GLsizei": 1,
    "GLfloat": 1, "GLclampf": 1, "GLhalfNV": 1, "GLhandleARB": 1, "GLchar": 1,
    "GLintptr": 1, "GLsizeiptr": 1, "GLintptrARB": 1, "GLsizeiptrARB": 1,
}

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ntdll.dll"}
# ntdll's one function that tells a DLL the process is exiting.
NTDLL_IMPORTS = {"RtlDllShutdownInProgress"}
DRIVER_DLL = "opengl32.dll"
DRIVER_IMPORTS = {"glGetString", "glGetIntegerv", "wglGetProcAddress", "wglGetCurrentDC"}
SHOWN = 20  # names listed per kind of fault


class Report:
    def __init__(self):
        self.faults = []

    def fault(self, text, names=None):
        if names is not None:
            names = list(names)
            if not names:
                return
            shown = ", ".join(names[:SHOWN]) + (" ..." if len(names) > SHOWN else "")
            text = "%s (%d): %s" % (text, len(names), shown)
        self.faults.append(text)

    def finish(self, what, summary):
        if self.faults:
            for f in self.faults:
                print("FAIL %s: %s" % (what, f))
            return 1
        for line in summary:
            print("%s: %s" % (what, line))
        return 0


def objdump(tool, *args):
    done = subprocess.run([tool, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)
    if done.returncode != 0:
        sys.exit("check_dll: %s %s failed: %s" % (tool, " ".join(args), done.stderr.strip()))
    return done.stdout


def read_names(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if line and not line.startswith("#") and not line.startswith("["):
                names.append(line)
    return names


def expected_lists(gen_dir):
    forwarders = read_names(gen_dir + "/entry_points.txt")
    flags = ["Has" + n for n in read_names(gen_dir + "/presence_flags.txt")]
    for what, names, count in (("entry points", forwarders, FORWARDER_COUNT),
                               ("presence flags", flags, FLAG_COUNT)):
        if len(names) != count or len(set(names)) != count:
            sys.exit("check_dll: expected %d distinct %s, the list has %d (%d distinct)"
                     % (count, what, len(names), len(set(names))))
    return forwarders, flags


# --- objdump -p ----------------------------------------------------------

class PeFile:
    """What objdump -p and -h say about one PE image."""

    def __init__(self, tool, path):
        self.path = path
        text = objdump(tool, "-p", path)
        self.image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", text, re.M).group(1), 16)
        self.pointer_size = 8 if re.search(r"^Magic\s+020b", text, re.M) else 4
        self.imports = self._imports(text)
        self.ordinal_base, self.address_table, self.name_table = self._exports(text)
        self.sections = self._sections(objdump(tool, "-h", path))
        self.code_ranges = [(s["start"], s["end"]) for s in self.sections if s["code"]]
        self.relocations = self._relocations(text)

    @staticmethod
    def _imports(text):
        blocks, current = collections.OrderedDict(), None
        for line in text.splitlines():
            m = re.match(r"^\s*DLL Name: (\S+)", line)
            if m:
                current = blocks.setdefault(m.group(1), [])
                continue
            if current is None:
                continue
            if not line.strip():
                current = None
            elif "Hint/Ord" not in line:
                m = re.match(r"^\s*[0-9a-fA-F]+\s+\d+\s+([^<\s]\S*)\s*$", line)
                # An entry without a name is an import by ordinal.
                current.append(m.group(1) if m else None)
        return blocks

    @staticmethod
    def _exports(text):
        if "The Export Tables" not in text:
            return None, [], []
        section = text[text.index("The Export Tables"):]
        base = int(re.search(r"Ordinal Base\s+(\d+)", section).group(1))
        address_table = []  # (ordinal, rva, forwarded-to or None)
        for m in re.finditer(r"^\s*\[\s*\d+\] \+base\[\s*(\d+)\]\s+([0-9a-fA-F]+) "
                             r"(Export|Forwarder) RVA(?: -- (.*))?$", section, re.M):
            forward = (m.group(4) or "?") if m.group(3) == "Forwarder" else None
            address_table.append((int(m.group(1)), int(m.group(2), 16), forward))
        names = section[section.index("[Ordinal/Name Pointer] Table"):].splitlines()[1:]
        name_table = []  # (name, ordinal), in the order of the name pointer table
        for line in names:
            m = re.match(r"^\s*\[\s*(\d+)\] (.*)$", line)
            if not m:
                break
            name_table.append((m.group(2), int(m.group(1)) + base))
        return base, address_table, name_table

    def _sections(self, headers):
        """[{name, start, end (RVAs), code, writable, contents}] from objdump -h."""
        sections = []
        lines = headers.splitlines()
        for i, line in enumerate(lines):
            m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-fA-F]+)\s+([0-9a-fA-F]+)\s", line)
            if m and i + 1 < len(lines):
                flags = [f.strip() for f in lines[i + 1].split(",")]
                start = int(m.group(3), 16) - self.image_base
                sections.append({"name": m.group(1), "start": start, "end": start + int(m.group(2), 16),
                                 "code": "CODE" in flags, "writable": "READONLY" not in flags,
                                 "contents": "CONTENTS" in flags})
        return sections

    @staticmethod
    def _relocations(text):
        """The RVAs the loader fixes up when the image moves."""
        return set(int(m.group(1), 16) for m in
                   re.finditer(r"^\s*reloc\s+\d+\s+offset\s+[0-9a-f]+ \[([0-9a-f]+)\] (?:HIGHLOW|DIR64)",
                               text, re.M))

    def section_of(self, address):
        rva = address - self.image_base
        return next((s for s in self.sections if s["start"] <= rva < s["end"]), None)

    def exports_by_name(self):
        rva_of = {ordinal: rva for ordinal, rva, _ in self.address_table}
        return {name: rva_of.get(ordinal) for name, ordinal in self.name_table}


# --- exports -------------------------------------------------------------

def check_exports(pe, forwarders, flags):
    report = Report()
    expected = set(forwarders) | set(flags) | set(UTILITIES)
    count = len(expected)
    if count != EXPORT_COUNT:
        report.fault("the lists give %d distinct names, not %d" % (count, EXPORT_COUNT))
    names = [n for n, _ in pe.name_table]

    report.fault("missing exports", sorted(expected - set(names)))
    report.fault("unexpected exports", sorted(set(names) - expected))
    report.fault("decorated exports", [n for n in names if n.startswith("_") or "@" in n])
    report.fault("names exported twice",
                 sorted(n for n, c in collections.Counter(names).items() if c > 1))

    ordered = sorted(expected, key=str.encode)
    if pe.ordinal_base != 1:
        report.fault("ordinal base is %s, not 1" % pe.ordinal_base)
    ordinals = sorted(o for o, _, _ in pe.address_table)
    if ordinals != list(range(1, count + 1)):
        report.fault("the address table's ordinals are not 1..%d without a gap (%d entries, %s..%s)"
                     % (count, len(ordinals), ordinals[:1], ordinals[-1:]))
    if names != ordered:
        report.fault("the name table is not the expected names in ascending byte order",
                     ["#%d %s (expected %s)" % (i + 1, a, b)
                      for i, (a, b) in enumerate(zip(names, ordered)) if a != b])
    report.fault("names whose ordinal is not their place in byte order",
                 ["%s @%d (place %d)" % (n, o, i + 1)
                  for i, (n, o) in enumerate(pe.name_table) if o != i + 1])
    ordinal_of = dict(pe.name_table)
    fixed = dict(FIXED_ORDINALS)
    gl_flags = sorted((f for f in flags if f.startswith("HasGL_ARB_")), key=str.encode)
    wgl_flags = sorted((f for f in flags if f.startswith("HasWGL_ARB_")), key=str.encode)
    if (len(gl_flags), len(wgl_flags)) != (36, 8):
        report.fault("the flags are not 36 HasGL_ARB_ and 8 HasWGL_ARB_ names")
    fixed.update({n: 1 + i for i, n in enumerate(gl_flags)})
    fixed.update({n: 37 + i for i, n in enumerate(wgl_flags)})
    report.fault("fixed ordinals not held", ["%s @%s (expected %d)" % (n, ordinal_of.get(n), o)
                                             for n, o in sorted(fixed.items())
                                             if ordinal_of.get(n) != o])

    report.fault("forwarded exports", ["@%d -> %s" % (o, f) for o, _, f in pe.address_table if f])
    by_name = pe.exports_by_name()
    report.fault("exports outside the code (data)",
                 sorted(n for n, rva in by_name.items()
                        if rva is None or not any(a <= rva < b for a, b in pe.code_ranges)))
    rvas = collections.Counter(rva for _, rva, _ in pe.address_table)
    report.fault("exports sharing one address",
                 sorted(n for n, rva in by_name.items() if rvas[rva] > 1))
    unnamed = set(o for o, _, _ in pe.address_table) - set(ordinal_of.values())
    report.fault("exports by ordinal alone", ["@%d" % o for o in sorted(unnamed)])

    return report.finish("exports", [
        "%d names: %d forwarders, %d presence flags, %d utilities" %
        (len(names), len(forwarders), len(flags), len(UTILITIES)),
        "ordinals 1..%d in ascending byte order; %s" %
        (len(ordinals), ", ".join("%s %d" % (n, o) for n, o in FIXED_ORDINALS.items())),
        "no forwarded, data, unnamed or decorated export",
    ])


# --- imports -------------------------------------------------------------

def check_imports(pe, allowed, required, exact_names):
    """allowed, required: lower-case DLL names; exact_names: {dll: names}."""
    report = Report()
    imported = {dll.lower(): members for dll, members in pe.imports.items()}
    report.fault("imports from DLLs that are not allowed",
                 sorted(d for d in pe.imports if d.lower() not in allowed))
    report.fault("DLLs not imported", sorted(set(required) - set(imported)))
    for dll, names in exact_names.items():
        members = imported.get(dll, [])
        if None in members:
            report.fault("%s: %d imports by ordinal" % (dll, members.count(None)))
        got = set(m for m in members if m)
        report.fault("%s: missing imports" % dll, sorted(names - got))
        report.fault("%s: unexpected imports" % dll, sorted(got - names))
    return report, ["%s: %s" % (d, ", ".join(sorted(m for m in members if m))
                                if d.lower() in exact_names else "%d names" % len(members))
                    for d, members in pe.imports.items()]


# --- code ----------------------------------------------------------------

def argument_units(glext_path, names):
    """4-byte argument units of each name's prototype in glext.h."""
    proto = re.compile(r"^GLAPI\s+[^;(]*?\bAPIENTRY\s+(gl\w+)\s*\(([^;]*)\)\s*;", re.M)
    with open(glext_path, encoding="latin-1") as f:
        text = f.read()
    params = {}
    for m in proto.finditer(text):
        params.setdefault(m.group(1), m.group(2))
    missing = [n for n in names if n not in params]
    if missing:
        sys.exit("check_dll: no prototype in %s for %s" % (glext_path, ", ".join(missing)))
    units = {}
    for name in names:
        total = 0
        for p in params[name].split(","):
            p = p.strip()
            if p in ("", "void"):
                continue
            if "*" in p or "[" in p:
                total += 1
                continue
            words = [w for w in re.findall(r"[A-Za-z_]\w*", p) if w != "const"]
            if not words or words[0] not in TYPE_UNITS:
                sys.exit("check_dll: %s: no stack size known for parameter %r" % (name, p))
            total += TYPE_UNITS[words[0]]
        units[name] = total
    return units


PREFIXES = re.compile(r"^(?:(?:rex(?:\.\w+)?|data16|addr32|cs|ds|ss|es|notrack|bnd|rep|repz|repnz)\s+)+")
INSN = re.compile(r"^\s*([0-9a-f]+):\t(.*)$")


def read_code(tool, path):
    """{address: (mnemonic, operands, comment)} for .text, and {address: the
    next instruction's address}."""
    insns = {}
    for line in objdump(tool, "-d", "--no-show-raw-insn", "-j", ".text", path).splitlines():
        m = INSN.match(line)
        if not m:
            continue
        body, _, comment = m.group(2).partition("#")
        body = PREFIXES.sub("", body.strip())
        mnemonic, _, operands = body.partition(" ")
        insns[int(m.group(1), 16)] = (mnemonic, operands.strip(), comment.strip())
    order = sorted(insns)
    return insns, {a: b for a, b in zip(order, order[1:])}


def jump_through_memory(insn):
    """The address a 'jmp *memory' reads its target from, or None for any
    other instruction: a jump through a register, or one whose operand
    depends on a register, included."""
    mnemonic, operands, comment = insn
    if not mnemonic.startswith("jmp") or not operands.startswith("*") or operands.startswith("*%"):
        return None
    operand = operands[1:]
    if operand.endswith("(%rip)") and comment:
        return int(comment.split()[0], 16)
    if re.fullmatch(r"0x[0-9a-f]+", operand):
        return int(operand, 16)
    return None


def empty_slot_stub_pops(insns, following, address):
    """The bytes a stub pops if it is exactly 'xor %eax,%eax; ret [$N]', or
    None: anything else might not return zero, or touch more than eax."""
    first = insns.get(address)
    if first is None or first[0] not in ("xor", "xorl") or first[1] != "%eax,%eax":
        return None
    second = insns.get(following.get(address))
    if second is None or not second[0].startswith("ret"):
        return None
    return int(second[1].lstrip("$"), 16) if second[1] else 0


def read_words(tool, pe, address, count):
    """`count` pointer-sized words of the image from `address`, as the file
    holds them before the loader relocates anything; None outside sections
    with contents."""
    section = pe.section_of(address)
    if section is None or not section["contents"]:
        return None
    end = address + count * pe.pointer_size
    dump = objdump(tool, "-s", "-j", section["name"], "--start-address=%#x" % address,
                   "--stop-address=%#x" % end, pe.path)
    data = bytearray()
    for line in dump.splitlines():
        m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(2).replace(" ", ""))
    if len(data) < end - address:
        return None
    w = pe.pointer_size
    return [int.from_bytes(data[i * w:(i + 1) * w], "little") for i in range(count)]


def check_code(tool, pe, forwarders, units):
    report = Report()
    insns, following = read_code(tool, pe.path)
    by_name = pe.exports_by_name()
    word = pe.pointer_size
    wide = word == 8
    faults = collections.defaultdict(list)

    slots = []
    for name in forwarders:
        rva = by_name.get(name)
        slot = None if rva is None else jump_through_memory(insns.get(pe.image_base + rva, ("", "", "")))
        if rva is None:
            faults["not exported"].append(name)
        elif slot is None:
            faults["does not open with a jump through a static slot"].append(
                "%s (%s)" % (name, " ".join(insns.get(pe.image_base + rva, ("nothing",))[:2])))
        slots.append(slot)
    for fault, names in sorted(faults.items()):
        report.fault(fault, names)
    if None in slots:
        return report.finish("code", [])

    # Each forwarder jumps through its own slot: one cell per entry, in table order.
    report.fault("slots not one after another in table order",
                 ["%s (%#x)" % (n, s) for i, (n, s) in enumerate(zip(forwarders, slots))
                  if s != slots[0] + i * word])
    section = pe.section_of(slots[0])
    if section is None or not section["writable"] or not section["contents"] or slots[0] % word:
        report.fault("the slots do not lie aligned in writable, initialised data (%#x, section %s)"
                     % (slots[0], section and section["name"]))
        return report.finish("code", [])
    # The loader must fix every initial slot up when the image moves.
    report.fault("slots without a base relocation",
                 [n for n, s in zip(forwarders, slots) if s - pe.image_base not in pe.relocations])

    # What each slot holds before the pass: a stub of the library's own.
    initial = read_words(tool, pe, slots[0], len(slots))
    if initial is None:
        report.fault("the slots' initial contents cannot be read from the image")
        return report.finish("code", [])
    exported = set(pe.image_base + rva for rva in by_name.values() if rva is not None)
    stubs, histogram = {}, collections.Counter()
    for name, stub in zip(forwarders, initial):
        if stub not in stubs:
            stubs[stub] = empty_slot_stub_pops(insns, following, stub)
        pops = stubs[stub]
        if pops is None:
            faults["empty slot does not hold a stub that zeroes eax and returns"].append(
                "%s (%#x)" % (name, stub))
            continue
        if stub in exported:
            faults["empty slot holds an export"].append(name)
        expected = 0 if wide else 4 * units[name]
        if pops != expected:
            faults["empty slot's stub pops the wrong number of bytes"].append(
                "%s (ret %d, expected %d)" % (name, pops, expected))
        histogram[pops // 4] += 1
    for fault, names in sorted(faults.items()):
        report.fault(fault, names)

    summary = ["%d forwarders: each a single jump through its own slot, the slots one after another "
               "in table order in %s, each with a base relocation" % (len(forwarders), section["name"]),
               "empty slots hold %d stub%s of the library's (xor eax,eax; ret%s), none exported"
               % (len(stubs), "" if len(stubs) == 1 else "s", "" if wide else " $N")]
    if not wide:
        parsed = collections.Counter(units[n] for n in forwarders)
        if parsed != collections.Counter(UNIT_HISTOGRAM):
            report.fault("argument units parsed from glext.h: histogram %s, expected %s"
                         % (dict(sorted(parsed.items())), UNIT_HISTOGRAM))
        if histogram != collections.Counter(UNIT_HISTOGRAM):
            report.fault("units popped by the empty slots' stubs: histogram %s, expected %s"
                         % (dict(sorted(histogram.items())), UNIT_HISTOGRAM))
        summary.append("each stub pops 4 x units of the prototype; units histogram "
                       + ", ".join("%d:%d" % kv for kv in sorted(histogram.items())))
    return report.finish("code", summary)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--dll")
    ap.add_argument("--gen", help="directory of entry_points.txt and presence_flags.txt")
    ap.add_argument("--glext", help="the glext.h the DLL was compiled against")
    ap.add_argument("--exe", help="probe: the program linked with the import library")
    ap.add_argument("--call", action="append", default=[], help="probe: a name it calls")
    ap.add_argument("check", choices=("exports", "imports", "code", "probe"))
    opts = ap.parse_args()

    if opts.check == "probe":
        pe = PeFile(opts.objdump, opts.exe)
        report, summary = check_imports(pe, SYSTEM_DLLS | {"brisel.dll"}, {"brisel.dll"},
                                        {"brisel.dll": set(opts.call)})
        return report.finish("probe", summary)

    pe = PeFile(opts.objdump, opts.dll)
    forwarders, flags = expected_lists(opts.gen)
    if opts.check == "exports":
        return check_exports(pe, forwarders, flags)
    if opts.check == "imports":
        report, summary = check_imports(pe, SYSTEM_DLLS | {DRIVER_DLL}, {DRIVER_DLL},
                                        {DRIVER_DLL: DRIVER_IMPORTS, "ntdll.dll": NTDLL_IMPORTS})
        return report.finish("imports", summary)
    return check_code(opts.objdump, pe, forwarders, argument_units(opts.glext, forwarders))


if __name__ == "__main__":
    sys.exit(main())
