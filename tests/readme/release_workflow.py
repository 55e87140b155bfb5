#!/usr/bin/env python3
"""The release workflow runs the README's own commands.

    release_workflow.py --source ROOT

Reads .github/workflows/release.yml with a YAML parser and checks: it runs
on version tags (v*) alone; its one job runs in a debian:12 container on a
GitHub-hosted runner; its run steps are, in order, the README's tag check,
its test command and its release command (scripts/release.sh --check-tag,
scripts/test.sh, scripts/release.sh), as the README writes them, with
nothing that lets a failure pass; every action is pinned by a full commit
SHA, of a release known to run on Node 24 (GitHub retires Node 20); and,
after the release command, it attaches both files
the release command writes (dist/brisel-<version>-windows.zip and its
.sha256) with the repository's token, which may write the release. Then
each of a few workflows with one fault must be refused, and the tag check
must refuse a tag of another version (and take the right one) at once,
before anything is built.
"""

import argparse
import copy
import fnmatch
import os
import re
import subprocess
import sys
import time

try:
    import yaml
except ImportError:
    sys.exit("release_workflow: no YAML parser for Python (Debian: python3-yaml; scripts/install-deps.sh installs it)")

WORKFLOW = os.path.join(".github", "workflows", "release.yml")
# The README's commands the release runs, in this order: the tag, the tests,
# then the release.
RELEASE_COMMANDS = ["scripts/release.sh --check-tag", "scripts/test.sh", "scripts/release.sh"]
PINNED = re.compile(r"^[\w.-]+/[\w./-]+@[0-9a-f]{40}$")
# Commits of releases whose action.yml says `using: node24`.
NODE24_RELEASES = {
    "actions/checkout@08c6903cd8c0fde910a37f88322edcfb5dd907a8": "v5.0.0",
    "softprops/action-gh-release@b4309332981a82ec1c5618f44dd2e27cc8bfbfda": "v3.0.0",
}
# What the workflow pinned before, on Node 20.
NODE20_CHECKOUT = "actions/checkout@11bd71901bbe5b1630ceea73d27597364c9af683"
REPOSITORY_TOKENS = {"${{ secrets.GITHUB_TOKEN }}", "${{ github.token }}"}


def readme_commands(source):
    """Every command line of the README's indented command blocks, its
    comment dropped."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    commands = set()
    for block in re.findall(r"(?:^    \S.*\n)+", text, re.M):
        for line in block.splitlines():
            commands.add(re.sub(r"\s+#.*$", "", line[4:]).strip())
    return commands


def dist_files(source):
    """The files the release command writes, by the names it gives them:
    its output folder (release.sh's default) and make_bundle.py's names for
    the version CMakeLists.txt builds."""
    with open(os.path.join(source, "scripts", "release.sh"), encoding="utf-8") as f:
        out = re.search(r"^out=(\S+)$", f.read(), re.M)
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"^project\(Brisel VERSION ([0-9.]+)", f.read(), re.M)
    if not out or not version:
        sys.exit("release_workflow: no output folder in scripts/release.sh or no version in CMakeLists.txt")
    sys.path.insert(0, os.path.join(source, "scripts"))
    import make_bundle
    return ["%s/%s" % (out.group(1), name) for name in make_bundle.dist_files(version.group(1))]


def check(workflow, commands, files):
    """The faults of a parsed workflow."""
    faults = []
    # YAML 1.1 reads the key `on` as true.
    trigger = workflow.get("on", workflow.get(True))
    if trigger != {"push": {"tags": ["v*"]}}:
        faults.append("the trigger is %r, not a push of a version tag (on: push: tags: [\"v*\"]) alone" % (trigger,))
    jobs = workflow.get("jobs") or {}
    if len(jobs) != 1:
        return faults + ["%d jobs; the release is one job" % len(jobs)]
    name, job = next(iter(jobs.items()))
    container = job.get("container")
    image = container.get("image") if isinstance(container, dict) else container
    if image != "debian:12":
        faults.append("job %s runs in %r, not the debian:12 container" % (name, image))
    if not re.match(r"ubuntu-", str(job.get("runs-on"))):
        faults.append("job %s runs on %r, not a GitHub-hosted Linux runner" % (name, job.get("runs-on")))
    permissions = {**(workflow.get("permissions") or {}), **(job.get("permissions") or {})}
    if permissions.get("contents") != "write":
        faults.append("the token may not write the release (permissions: contents: write)")

    steps = job.get("steps") or []
    runs = [s["run"].strip() for s in steps if "run" in s]
    if runs != RELEASE_COMMANDS:
        faults.append("the run steps are %r, not %r" % (runs, RELEASE_COMMANDS))
    faults += ["the run step %r is not a command the README gives" % r for r in runs if r not in commands]
    for step in steps:
        if "run" in step and "uses" in step:
            faults.append("a step both runs and uses: %r" % step)
        if step.get("continue-on-error") or ("run" in step and "if" in step):
            faults.append("the step %r may fail or be skipped and the release go on" % step)
        if "uses" in step and not PINNED.match(step["uses"]):
            faults.append("the action %s is not pinned by a full commit SHA" % step["uses"])
        elif "uses" in step and step["uses"] not in NODE24_RELEASES:
            faults.append("the action %s is no release known to run on Node 24" % step["uses"])

    uploads = [i for i, s in enumerate(steps) if "files" in (s.get("with") or {})]
    if len(uploads) != 1:
        return faults + ["%d steps attach files; one attaches the release's" % len(uploads)]
    upload = steps[uploads[0]]
    released = [i for i, s in enumerate(steps) if s.get("run", "").strip() == "scripts/release.sh"]
    if not released or uploads[0] < released[0]:
        faults.append("the files are attached before scripts/release.sh writes them")
    patterns = [p.strip() for p in str(upload["with"]["files"]).splitlines() if p.strip()]
    for path in files:
        if not any(fnmatch.fnmatchcase(path, p) for p in patterns):
            faults.append("%s, which scripts/release.sh writes, is not attached (files: %s)" % (path, patterns))
    for p in patterns:
        if sum(fnmatch.fnmatchcase(path, p) for path in files) != 1:
            faults.append("the pattern %s does not name exactly one file the release writes" % p)
    if upload["with"].get("token") not in REPOSITORY_TOKENS:
        faults.append("the files are attached with %r, not the repository's token" % upload["with"].get("token"))
    return faults


def broken_workflows(workflow):
    """Workflows each with one fault: (what is wrong, workflow)."""
    def changed(edit):
        w = copy.deepcopy(workflow)
        edit(w, next(iter(w["jobs"].values())))
        return w

    def step(job, command):
        return next(s for s in job["steps"] if s.get("run", "").strip() == command)

    def upload(job):
        return next(s for s in job["steps"] if "files" in (s.get("with") or {}))

    return [
        ("a push to a branch",
         changed(lambda w, j: w.update({"on" if "on" in w else True: {"push": {"branches": ["main"]}}}))),
        ("a tag of any name", changed(lambda w, j: w.update({"on" if "on" in w else True: {"push": {"tags": ["*"]}}}))),
        ("another image", changed(lambda w, j: j.update(container="ubuntu:22.04"))),
        ("a command of its own", changed(lambda w, j: step(j, "scripts/test.sh").update(run="make check"))),
        ("no tag check",
         changed(lambda w, j: j.update(steps=[s for s in j["steps"] if s.get("run") != RELEASE_COMMANDS[0]]))),
        ("the tag checked after the tests",
         changed(lambda w, j: j.update(steps=[s for s in j["steps"] if s.get("run") != RELEASE_COMMANDS[0]][:2]
                                       + [step(j, RELEASE_COMMANDS[0])]
                                       + [s for s in j["steps"] if s.get("run") != RELEASE_COMMANDS[0]][2:]))),
        ("an action on Node 20",
         changed(lambda w, j: next(s for s in j["steps"] if "checkout" in s.get("uses", "")).update(
             uses=NODE20_CHECKOUT))),
        ("no tests before the release",
         changed(lambda w, j: j.update(steps=[s for s in j["steps"] if s.get("run") != "scripts/test.sh"]))),
        ("a failure ignored", changed(lambda w, j: step(j, "scripts/test.sh").update({"continue-on-error": True}))),
        ("an action on a moving tag", changed(lambda w, j: upload(j).update(uses="softprops/action-gh-release@v2"))),
        ("the checksum not attached",
         changed(lambda w, j: upload(j)["with"].update(files="dist/brisel-*-windows.zip"))),
        ("another token", changed(lambda w, j: upload(j)["with"].update(token="${{ secrets.RELEASE_PAT }}"))),
        ("the files attached first",
         changed(lambda w, j: j.update(steps=[upload(j)] + [s for s in j["steps"] if s is not upload(j)]))),
    ]


def tag_check_faults(source, version):
    """The tag check run as the workflow runs it, on a tag of another version
    and on the right one: it must answer in a moment, having built nothing."""
    faults = []
    for tag, refused in (("v9.9.9", True), ("v" + version, False)):
        env = dict(os.environ, GITHUB_REF_TYPE="tag", GITHUB_REF_NAME=tag)
        started = time.monotonic()
        done = subprocess.run(RELEASE_COMMANDS[0].split(), cwd=source, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True, timeout=60)
        if (done.returncode != 0) != refused:
            faults.append("the tag check %s the tag %s (exit %d): %s"
                          % ("takes" if refused else "refuses", tag, done.returncode, done.stdout.strip()))
        if time.monotonic() - started > 30:
            faults.append("the tag check of %s took %.0f s: it built something" % (tag, time.monotonic() - started))
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True)
    opts = ap.parse_args()
    with open(os.path.join(opts.source, WORKFLOW), encoding="utf-8") as f:
        workflow = yaml.safe_load(f)
    commands = readme_commands(opts.source)
    files = dist_files(opts.source)
    missing = [c for c in RELEASE_COMMANDS if c not in commands]
    if missing:
        sys.exit("release_workflow: the README gives no command %s" % ", ".join(missing))
    faults = check(workflow, commands, files)
    with open(os.path.join(opts.source, "CMakeLists.txt"), encoding="utf-8") as f:
        faults += tag_check_faults(opts.source, re.search(r"^project\(Brisel VERSION ([0-9.]+)", f.read(), re.M).group(1))
    if not faults:
        for what, broken in broken_workflows(workflow):
            if not check(broken, commands, files):
                faults.append("a workflow with %s passes the check" % what)
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("release_workflow: %s runs on version tags in debian:12, runs %s as the README gives them, "
          "on actions of Node 24, and attaches %s; the tag check refuses another version's tag at once"
          % (WORKFLOW, ", ".join(RELEASE_COMMANDS), " and ".join(files)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
