#!/usr/bin/env python3
"""Runs programs that fail through scripts/wine-run.sh and checks that the
log says how: the test they were in, what ended them and what Wine said.

    check_wine_run.py CASE --wine-run SCRIPT --prefix-root DIR --probe EXE
                      [--missing-dll-probe EXE]

CASE is one of passes, crash, abort, exit, missing_dll, killed, unrandomised,
session_outlives_program, shared_files. The probe is tests/windows/wine_run_probe.cpp.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

WINESERVER = "/usr/lib/wine/wineserver"
ADDR_NO_RANDOMIZE = 0x0040000


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


class Run:
    def __init__(self, completed, seconds):
        self.code = completed.returncode
        # The Windows C runtime writes text with CRLF.
        self.stdout = completed.stdout.replace("\r\n", "\n")
        self.stderr = completed.stderr.replace("\r\n", "\n")
        self.seconds = seconds

    def __str__(self):
        return f"exit code {self.code} after {self.seconds:.1f} s\nstdout:\n{self.stdout}\nstderr:\n{self.stderr}"


def run(args, command, timeout=120):
    start = time.monotonic()
    completed = subprocess.run([args.wine_run, "--prefix-root", args.prefix_root] + command,
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
    return Run(completed, time.monotonic() - start)


def run_probe_test(args, test, timeout=120):
    return run(args, [args.probe, f"--gtest_filter=WineRunProbe.{test}"], timeout)


def expect_report(result, line):
    reports = [l for l in result.stderr.splitlines() if l.startswith("wine-run:")]
    expect(reports and reports[0] == line, f"the report is not {line!r}:\n{result}")


def check_passes(args):
    result = run_probe_test(args, "Passes")
    expect(result.code == 0, f"the passing test failed:\n{result}")
    expect("[       OK ] WineRunProbe.Passes" in result.stdout, f"no result on stdout:\n{result}")
    # The program's own stderr, whole, and nothing of Wine or of the report.
    expect(result.stderr == "a line on stderr\n", f"stderr is not the program's alone:\n{result}")


def check_crash(args):
    # A debugger's dialog would wait for a click until the timeout.
    result = run_probe_test(args, "WritesThroughANullPointer", timeout=60)
    name = os.path.basename(args.probe)
    expect(result.code == 5, f"not the exit code of an access violation:\n{result}")
    expect("[ RUN      ] WineRunProbe.WritesThroughANullPointer\n" in result.stdout, f"no test line:\n{result}")
    expect("about to write through a null pointer" in result.stdout, f"the output before the crash is lost:\n{result}")
    expect(re.search(r"\[  CRASHED \] WineRunProbe\.WritesThroughANullPointer crashed: exception 0xc0000005 at "
                     + re.escape(name) + r"\+0x[0-9a-f]+\n", result.stdout),
           f"the crash does not name its test, code and place:\n{result}")
    expect("Unhandled page fault on write access to " in result.stderr, f"Wine's own message is missing:\n{result}")
    expect_report(result, f"wine-run: {name} exited with code 5, the code of status 0xc0000005, an access violation")


def expect_no_report(result):
    # An exit code the program chose is its own result: others check its
    # stderr whole.
    expect(result.stderr == "", f"stderr is not the program's alone:\n{result}")


def check_abort(args):
    result = run_probe_test(args, "Aborts")
    expect(result.code == 3, f"not the exit code of abort():\n{result}")
    expect("\n[  ABORTED ] WineRunProbe.Aborts called abort()\n" in result.stdout, f"the abort names no test:\n{result}")
    expect_no_report(result)


def check_exit(args):
    result = run_probe_test(args, "ExitsInTheMiddle")
    expect(result.code == 7, f"not the program's exit code:\n{result}")
    expect("\n[  EXITED  ] WineRunProbe.ExitsInTheMiddle ended the program with exit()\n" in result.stdout,
           f"the exit names no test:\n{result}")
    expect_no_report(result)


def check_missing_dll(args):
    result = run(args, [args.missing_dll_probe])
    name = os.path.basename(args.missing_dll_probe)
    expect(result.code == 53, f"not the exit code of a DLL not found:\n{result}")
    expect_report(result, f"wine-run: {name} exited with code 53, the code of status 0xc0000135, a DLL not found")
    wine = [l for l in result.stderr.splitlines() if l.startswith("wine-run: Wine: ")]
    expect(any("brisel_absent.dll" in l and "not found" in l for l in wine), f"Wine's word on the DLL is missing:\n{result}")
    expect(any("c0000135" in l for l in wine), f"Wine's status is missing:\n{result}")


def check_unrandomised(args):
    """Wine's start-up without its preloader finds the addresses it needs free
    only in a fixed address space layout."""
    result = run_probe_test(args, "PrintsItsPersonality")
    expect(result.code == 0, f"the probe failed:\n{result}")
    found = re.search(r"^personality ([0-9a-f]+)$", result.stdout, re.M)
    expect(found, f"no personality printed:\n{result}")
    expect(int(found.group(1), 16) & ADDR_NO_RANDOMIZE, f"the program runs with a randomised address space:\n{result}")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def check_killed(args):
    start = time.monotonic()
    process = subprocess.Popen([args.wine_run, "--prefix-root", args.prefix_root, args.probe,
                                "--gtest_filter=WineRunProbe.WaitsToBeKilled"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        seen = ""
        while "waiting to be killed" not in seen:
            line = process.stdout.readline()
            expect(line, f"the probe ended before it waited; stdout:\n{seen}")
            seen += line
        name = os.path.basename(args.probe)
        targets = [p for p in descendants(process.pid) if name in command_line(p) and "WaitsToBeKilled" in command_line(p)]
        expect(targets, "the probe's process is not among the script's")
        for target in targets:
            os.kill(target, signal.SIGKILL)
        stdout, stderr = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    result = Run(subprocess.CompletedProcess(process.args, process.returncode, seen + stdout, stderr),
                 time.monotonic() - start)
    expect(result.code == 128 + signal.SIGKILL, f"not the exit status of a kill:\n{result}")
    expect_report(result, f"wine-run: {name} was killed by signal KILL (exit status {result.code})")


def session_prefixes(args):
    return [os.path.join(args.prefix_root, arch) for arch in ("win32", "win64")
            if os.path.isdir(os.path.join(args.prefix_root, arch))]


def end_sessions(args, how):
    for prefix in session_prefixes(args):
        subprocess.run([WINESERVER, how], env=dict(os.environ, WINEPREFIX=prefix), timeout=120, check=False)


def check_session_outlives_program(args):
    """The program that starts a Wine session has ended when its run ends,
    although the session it started goes on: the processes that serve the
    session must not keep the caller waiting for the end of the run's output."""
    # The prefix is this check's own: no other program may start its session.
    expect(run_probe_test(args, "Passes").code == 0, "the probe does not run in the prefix")
    end_sessions(args, "-w")
    try:
        result = run_probe_test(args, "LeavesAProcessBehind")
        expect(result.code == 0, f"the probe failed:\n{result}")
        expect(result.seconds < 20, f"the run's output stayed open {result.seconds:.1f} s, until its session ended")
        lingering = [pid for pid in map(int, filter(str.isdigit, os.listdir("/proc")))
                     if "WineRunProbe.Lingers" in command_line(pid)]
        expect(lingering, f"the session ended with the program, nothing was checked:\n{result}")
    finally:
        end_sessions(args, "-k")


def check_shared_files(args):
    """A prefix set up for a build tree shares Wine's own files with the one
    prefix of its architecture set up once, and keeps its registry and every
    other file that a program may change to itself."""
    args.prefix_root = os.path.join(args.prefix_root, f"run-{os.getpid()}")
    try:
        expect(run_probe_test(args, "Passes").code == 0, "the probe does not run in a new prefix")
        end_sessions(args, "-w")
        prefixes = session_prefixes(args)
        expect(len(prefixes) == 1, f"not one prefix under {args.prefix_root}: {prefixes}")
        prefix = prefixes[0]
        template = os.path.join(os.path.dirname(os.path.abspath(args.wine_run)), "..", "build", "wine-template",
                                os.path.basename(prefix))
        expect(os.path.isdir(template), f"no prefix set up once at {template}")
        for name in ("drive_c/windows/system32/kernel32.dll", "drive_c/windows/system32/opengl32.dll"):
            own, shared = os.stat(os.path.join(prefix, name)), os.stat(os.path.join(template, name))
            expect((own.st_dev, own.st_ino) == (shared.st_dev, shared.st_ino), f"{name} is a copy of its own")
        for name in ("system.reg", "user.reg", "userdef.reg", "drive_c/windows/win.ini"):
            path = os.path.join(prefix, name)
            if os.path.exists(path):
                expect(os.stat(path).st_nlink == 1, f"{name} is shared with another prefix")
        server = os.path.join(prefix, "wineserver")
        if os.path.exists(server) and os.path.exists(os.path.join(template, "wineserver")):
            expect(not os.path.samefile(server, os.path.join(template, "wineserver")),
                   "the prefix shares the record of its server's socket")
    finally:
        end_sessions(args, "-k")
        shutil.rmtree(args.prefix_root, ignore_errors=True)


CASES = {
    "passes": check_passes,
    "crash": check_crash,
    "abort": check_abort,
    "exit": check_exit,
    "missing_dll": check_missing_dll,
    "killed": check_killed,
    "unrandomised": check_unrandomised,
    "session_outlives_program": check_session_outlives_program,
    "shared_files": check_shared_files,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix-root", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--missing-dll-probe")
    args = parser.parse_args()
    try:
        CASES[args.case](args)
    except CheckFailed as failure:
        print(f"wine-run {args.case}: {failure}", file=sys.stderr)
        return 1
    except subprocess.TimeoutExpired as timeout:
        print(f"wine-run {args.case}: no end after {timeout.timeout} s: {' '.join(timeout.cmd)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
