#!/usr/bin/env python3
"""Reads a built Brisel DLL with the toolchain's objdump and checks it.

    check_dll.py --objdump OBJDUMP --dll Brisel.dll --gen GEN_DIR --glext GL/glext.h CHECK
    check_dll.py --objdump OBJDUMP --exe PROGRAM.exe --call NAME... probe

CHECK is one of
  exports  the export table: exactly the expected names, ordinals 1..N in
           ascending byte order of the names, functions only, nothing forwarded
           or decorated;
  imports  system DLLs only, and from opengl32 exactly the driver entries it uses;
  code     every forwarder's machine code: one load of its own slot, a tail
           jump through a register when filled, a return popping exactly its
           argument bytes when empty, no call, no frame, no x87;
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

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}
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
        self.code_ranges = self._code_ranges(objdump(tool, "-h", path))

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

    def _code_ranges(self, headers):
        ranges = []
        lines = headers.splitlines()
        for i, line in enumerate(lines):
            m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-fA-F]+)\s+([0-9a-fA-F]+)\s", line)
            if m and i + 1 < len(lines) and "CODE" in lines[i + 1]:
                start = int(m.group(3), 16) - self.image_base
                ranges.append((start, start + int(m.group(2), 16)))
        return ranges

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


def split_operands(operands):
    parts, depth, cur = [], 0, ""
    for ch in operands:
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
            continue
        depth += ch == "("
        depth -= ch == ")"
        cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


REGISTER_FAMILY = re.compile(r"^%(?:[re]?([abcd])[xlh]|[re]?(si|di|bp|sp)l?|(r\d+)[dwb]?)$")
# Instructions that write a register their operands do not name.
IMPLICIT_WRITES = {"cwtl": ("a",), "cltq": ("a",), "cbtw": ("a",), "cwtd": ("a", "d"),
                   "cltd": ("a", "d"), "cqto": ("a", "d")}


def register_family(operand):
    """'%eax', '%rax', '%al' -> 'a'; '%r10d' -> 'r10'; None for anything else."""
    m = REGISTER_FAMILY.match(operand)
    return next((g for g in m.groups() if g), None) if m else None


class Walk:
    """Every path through one function from its entry, as far as it returns
    or jumps away, with what the paths do on the way: the stack depth, and
    which registers hold the value loaded from static memory."""

    def __init__(self, insns, following, entry, word):
        self.faults, self.returns, self.jumps, self.loads = [], [], [], {}
        self.saves = False  # pushes a register (to be popped again)
        todo, seen = [(entry, 0, frozenset())], set()
        while todo:
            address, depth, holders = todo.pop()
            while True:
                if (address, depth, holders) in seen:
                    break
                seen.add((address, depth, holders))
                if address not in insns or len(seen) > 1000:
                    self.faults.append("runs off into %#x" % address)
                    break
                mnemonic, operands, comment = insns[address]
                ops = split_operands(operands)
                next_address = following.get(address)
                if mnemonic.startswith("f"):
                    self.faults.append("x87 instruction %s" % mnemonic)
                if mnemonic.startswith("call"):
                    self.faults.append("calls (%s %s)" % (mnemonic, operands))
                if mnemonic.startswith("push"):
                    if ops and register_family(ops[0]) == "bp":
                        self.faults.append("pushes the frame pointer")
                    self.saves = True
                    depth += word
                elif mnemonic.startswith("pop"):
                    depth -= word
                elif ops and register_family(ops[-1]) == "sp":
                    self.faults.append("sets up a frame (%s %s)" % (mnemonic, operands))
                if mnemonic.startswith("ret"):
                    pops = int(ops[0].lstrip("$"), 16) if ops else 0
                    self.returns.append((pops, depth))
                    break
                if mnemonic.startswith("jmp"):
                    if operands.startswith("*%"):
                        self.jumps.append((register_family(operands[1:]) in holders, depth))
                    elif operands.startswith("*"):
                        self.faults.append("jumps through memory (%s): the slot is read again"
                                           % operands)
                    else:
                        address = int(operands.split()[0], 16)
                        continue
                    break
                if mnemonic.startswith("j") or mnemonic.startswith("loop"):
                    todo.append((int(operands.split()[0], 16), depth, holders))
                elif mnemonic in ("ud2", "int3", "hlt", "(bad)"):
                    self.faults.append("traps (%s)" % mnemonic)
                    break
                else:
                    holders = self._step(address, mnemonic, ops, comment, holders)
                address = next_address

    def _step(self, address, mnemonic, ops, comment, holders):
        """Notes static memory use; returns the registers holding the loaded
        value after the instruction."""
        written = set(IMPLICIT_WRITES.get(mnemonic, ()))
        if ops and ops[-1].startswith("%") and not mnemonic.startswith(("test", "cmp", "push")):
            written.add(register_family(ops[-1]))
        if mnemonic.startswith("xchg"):
            written.update(register_family(o) for o in ops)
        loaded = None
        for i, op in enumerate(ops if mnemonic != "lea" else ()):
            if op.startswith("$") or op.startswith("%"):
                continue
            if "(%rip)" in op:
                target = int(comment.split()[0], 16)
            elif re.fullmatch(r"-?0x[0-9a-f]+", op):
                target = int(op, 16)
            elif re.search(r"\(%[re]sp\b", op):
                continue  # the caller's arguments
            else:
                self.faults.append("reads memory through a register (%s %s)"
                                   % (mnemonic, ", ".join(ops)))
                continue
            if mnemonic.startswith("mov") and i == 0 and len(ops) == 2 and ops[1].startswith("%"):
                self.loads[address] = target
                loaded = register_family(ops[1])
            else:
                self.faults.append("touches static memory other than by loading it (%s %s)"
                                   % (mnemonic, ", ".join(ops)))
        copied = (mnemonic.startswith("mov") and len(ops) == 2 and
                  register_family(ops[0]) in holders and ops[1].startswith("%"))
        holders = set(holders) - written
        if loaded:
            holders = {loaded}
        elif copied:
            holders.add(register_family(ops[1]))
        return frozenset(holders)


def check_code(tool, pe, forwarders, units):
    report = Report()
    insns, following = read_code(tool, pe.path)
    by_name = pe.exports_by_name()
    word = pe.pointer_size
    wide = word == 8
    histogram = collections.Counter()
    saving = []
    slots, faults = [], collections.defaultdict(list)
    for name in forwarders:
        rva = by_name.get(name)
        if rva is None:
            faults["not exported"].append(name)
            slots.append(None)
            continue
        walk = Walk(insns, following, pe.image_base + rva, word)
        for f in sorted(set(walk.faults)):
            faults[f].append(name)
        loads = list(walk.loads.values())
        if len(loads) != 1:
            faults["does not load exactly one static location"].append(
                "%s (%d)" % (name, len(loads)))
            slots.append(None)
        else:
            slots.append(loads[0])
        if not walk.jumps:
            faults["no indirect jump on the forwarding path"].append(name)
        if not all(through_slot for through_slot, _ in walk.jumps):
            faults["jumps through a register that does not hold the slot's value"].append(name)
        if walk.saves:
            saving.append(name)
        if not walk.returns:
            faults["no return on the empty path"].append(name)
        if any(depth != 0 for _, depth in walk.returns + walk.jumps):
            faults["leaves with pushed registers on the stack"].append(name)
        pops = set(p for p, _ in walk.returns)
        expected = 0 if wide else 4 * units[name]
        if pops and pops != {expected}:
            faults["empty path pops the wrong number of bytes"].append(
                "%s (ret %s, expected %d)" % (name, "/".join(map(str, sorted(pops))), expected))
        if len(pops) == 1:
            histogram[next(iter(pops)) // 4] += 1

    for fault, names in sorted(faults.items()):
        report.fault(fault, names)

    # Each forwarder reads its own slot: one cell per entry, in table order.
    if None not in slots:
        off = ["%s (%#x)" % (n, s) for i, (n, s) in enumerate(zip(forwarders, slots))
               if s != slots[0] + i * word]
        report.fault("slots not one after another in table order", off)

    summary = ["%d forwarders: one slot load each, slots in table order, tail jump through a "
               "register, no call, no frame pointer, no stack adjustment, no x87" % len(forwarders),
               "%d of them push and pop a callee-saved register before the jump%s"
               % (len(saving), (" (" + ", ".join(saving[:5]) + ", ...)") if saving else "")]
    if not wide:
        parsed = collections.Counter(units[n] for n in forwarders)
        if parsed != collections.Counter(UNIT_HISTOGRAM):
            report.fault("argument units parsed from glext.h: histogram %s, expected %s"
                         % (dict(sorted(parsed.items())), UNIT_HISTOGRAM))
        if histogram != collections.Counter(UNIT_HISTOGRAM):
            report.fault("units popped by the empty paths: histogram %s, expected %s"
                         % (dict(sorted(histogram.items())), UNIT_HISTOGRAM))
        summary.append("empty paths pop 4 x units of each prototype; units histogram "
                       + ", ".join("%d:%d" % kv for kv in sorted(histogram.items())))
    else:
        summary.append("empty paths return with a plain ret")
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
                                        {DRIVER_DLL: DRIVER_IMPORTS})
        return report.finish("imports", summary)
    return check_code(opts.objdump, pe, forwarders, argument_units(opts.glext, forwarders))


if __name__ == "__main__":
    sys.exit(main())
