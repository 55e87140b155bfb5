#!/usr/bin/env python3
"""The release bundle's date, with and without git.

    make_bundle_test.py dates --source ROOT --work DIR
    make_bundle_test.py without-git --source ROOT --work DIR --build DIR --build DIR

dates: which date make_bundle.py gives the zip's entries, for each way the
machine may be set up: SOURCE_DATE_EPOCH first, then the last commit where
git is installed and works, then 1980-01-01; a malformed SOURCE_DATE_EPOCH
stops it. git is a script of the test's own on a PATH of its own, or absent.

without-git: make_bundle.py writes the whole bundle from the built Windows
trees on a machine without git (a source tarball, a container), with every
entry dated 1980-01-01.
"""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile

EARLIEST_ZIP_TIME = 315532800  # 1980-01-01
COMMIT_TIME = 1700000000

# The git the test puts on PATH: None for none at all, else a shell script.
GIT_WORKS = "#!/bin/sh\necho %d\n" % COMMIT_TIME
GIT_FAILS = "#!/bin/sh\necho 'fatal: not a git repository' >&2\nexit 128\n"
GIT_SAYS_NOTHING = "#!/bin/sh\nexit 0\n"

# label, SOURCE_DATE_EPOCH (None: unset), git, expected date (None: refused)
CASES = [
    ("SOURCE_DATE_EPOCH before git", "1234567890", GIT_WORKS, 1234567890),
    ("SOURCE_DATE_EPOCH without git", "1234567890", None, 1234567890),
    ("the last commit", None, GIT_WORKS, COMMIT_TIME),
    ("an empty SOURCE_DATE_EPOCH is unset", "", GIT_WORKS, COMMIT_TIME),
    ("no git installed", None, None, EARLIEST_ZIP_TIME),
    ("git fails: not a checkout", None, GIT_FAILS, EARLIEST_ZIP_TIME),
    ("git prints no date: a repository without commits", None, GIT_SAYS_NOTHING, EARLIEST_ZIP_TIME),
    ("a malformed SOURCE_DATE_EPOCH", "2024-01-01", GIT_WORKS, None),
]


def path_with_git(folder, script):
    """A PATH that holds only the given git, or nothing."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if script is not None:
        git = os.path.join(folder, "git")
        with open(git, "w") as f:
            f.write(script)
        os.chmod(git, 0o755)
    return folder


def dates(opts):
    sys.path.insert(0, os.path.join(opts.source, "scripts"))
    import make_bundle

    faults = []
    saved = dict(os.environ)
    try:
        for number, (label, epoch, git, expected) in enumerate(CASES):
            os.environ.clear()
            os.environ["PATH"] = path_with_git(os.path.join(opts.work, "path-%d" % number), git)
            if epoch is not None:
                os.environ["SOURCE_DATE_EPOCH"] = epoch
            try:
                got = make_bundle.source_date()
            except make_bundle.BundleError as e:
                got, said = None, str(e)
            if got != expected:
                faults.append("%s: date %s, expected %s" % (label, got, expected))
            else:
                print("dates: %s: %s" % (label, said if got is None else got))
    finally:
        os.environ.clear()
        os.environ.update(saved)
    for fault in faults:
        print("FAIL: " + fault)
    return 1 if faults else 0


def without_git(opts):
    shutil.rmtree(opts.work, ignore_errors=True)
    # Only cmake, which installs the trees; the strip tool is named in their caches.
    bin_dir = path_with_git(os.path.join(opts.work, "bin"), None)
    os.symlink(shutil.which("cmake"), os.path.join(bin_dir, "cmake"))
    env = {"PATH": bin_dir, "HOME": opts.work, "LANG": "C.UTF-8"}
    out = os.path.join(opts.work, "dist")
    command = [sys.executable, os.path.join(opts.source, "scripts", "make_bundle.py"), "--out", out]
    for build in opts.build:
        command += ["--build", build]
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    sys.stdout.write(done.stdout)
    zips = [n for n in os.listdir(out) if n.endswith(".zip")] if os.path.isdir(out) else []
    if done.returncode != 0 or len(zips) != 1:
        print("FAIL: make_bundle.py without git exited with %d and wrote %s" % (done.returncode, zips))
        return 1
    with zipfile.ZipFile(os.path.join(out, zips[0])) as archive:
        stamps = {info.date_time for info in archive.infolist()}
    if stamps != {(1980, 1, 1, 0, 0, 0)}:
        print("FAIL: entries dated %s, expected 1980-01-01 only" % sorted(stamps))
        return 1
    print("without-git: %s, every entry dated 1980-01-01" % zips[0])
    shutil.rmtree(opts.work, ignore_errors=True)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("check", choices=("dates", "without-git"))
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--build", action="append", default=[], help="a built Windows tree (without-git: both)")
    opts = ap.parse_args()
    opts.work = os.path.abspath(opts.work)
    os.makedirs(opts.work, exist_ok=True)
    return {"dates": dates, "without-git": without_git}[opts.check](opts)


if __name__ == "__main__":
    sys.exit(main())
