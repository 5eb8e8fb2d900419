#!/usr/bin/env python3
"""Runs a recipe of a document as written and checks what it prints.

A recipe is the fenced block after a line "<!-- recipe: NAME ... -->"; the
fenced block after "<!-- recipe output: NAME -->" holds lines it must print,
in that order (other lines may come between them). The recipe runs in an
empty directory of its own in which build/dev is this build tree, under
`sh -e`, so a failing command fails the test. Its temporary files go to a
directory of the test's own, which must be left without a simulated device.

Usage: recipe_test.py --doc FILE --name NAME --build-dir DIR --carried X.Y
                      --documented-carried X.Y
Exit code 77 (skipped) when this tree carries another version than the one
the document's texts name.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


class Failure(Exception):
    pass


def fenced_block_after(lines, marker, doc):
    """The lines of the first fenced block after the line starting with marker."""
    starts = [i for i, line in enumerate(lines) if line.startswith(marker)]
    if len(starts) != 1:
        raise Failure("%s: %d lines start with %r, expected 1" % (doc, len(starts), marker))
    i = starts[0] + 1
    while i < len(lines) and not lines[i].startswith("```"):
        if lines[i].strip():
            raise Failure("%s: text between %r and its block" % (doc, marker))
        i += 1
    end = i + 1
    while end < len(lines) and lines[end] != "```":
        end += 1
    if i >= len(lines) or end >= len(lines):
        raise Failure("%s: no closed fenced block after %r" % (doc, marker))
    return lines[i + 1:end]


def in_order(expected, printed):
    """The first expected line not found in printed after the one before it."""
    at = 0
    for line in expected:
        while at < len(printed) and printed[at] != line:
            at += 1
        if at == len(printed):
            return line
        at += 1
    return None


def left_trees(tmp):
    """Simulated device trees (sys/ or dev/) still under tmp."""
    return [os.path.join(top, name) for top, dirs, _ in os.walk(tmp)
            for name in dirs if name in ("sys", "dev")]


def run(args):
    with open(args.doc, encoding="utf-8") as doc:
        lines = doc.read().splitlines()
    recipe = fenced_block_after(lines, "<!-- recipe: %s" % args.name, args.doc)
    expected = fenced_block_after(lines, "<!-- recipe output: %s -->" % args.name, args.doc)
    if not expected:
        raise Failure("%s: the output of %s lists no line" % (args.doc, args.name))

    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as work:
        os.makedirs(os.path.join(work, "build"))
        os.symlink(os.path.abspath(args.build_dir), os.path.join(work, "build", "dev"))
        tmp = os.path.join(work, "tmp")
        os.makedirs(tmp)
        env = dict(os.environ, TMPDIR=tmp)
        env.pop("MERVIX_SYSROOT", None)
        log_path = os.path.join(work, "printed")
        with open(log_path, "wb") as log:
            # A session of its own, so that whatever the recipe leaves
            # running can be ended with it.
            recipe_run = subprocess.Popen(["sh", "-e", "-c", "\n".join(recipe)], cwd=work,
                                          env=env, stdout=log, stderr=subprocess.STDOUT,
                                          stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            try:
                code = recipe_run.wait(timeout=300)
            except subprocess.TimeoutExpired:
                raise Failure("the recipe did not end within 300 s")
            finally:
                with open(log_path, encoding="utf-8", errors="replace") as log:
                    printed = log.read()
                print(printed, end="")
            if code != 0:
                raise Failure("the recipe ended with exit code %d" % code)
            check_output(expected, printed, tmp)
        finally:
            try:
                os.killpg(recipe_run.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def check_output(expected, printed, tmp):
    missing = in_order(expected, printed.splitlines())
    if missing is not None:
        raise Failure("the recipe did not print, in the documented order: %r" % missing)
    # A simulator the recipe ended has removed its tree, or does so soon.
    deadline = time.monotonic() + 30
    while left_trees(tmp) and time.monotonic() < deadline:
        time.sleep(0.1)
    if left_trees(tmp):
        raise Failure("the recipe left a simulated device running: %s" % left_trees(tmp))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--doc", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--carried", required=True)
    parser.add_argument("--documented-carried", required=True)
    args = parser.parse_args()
    if args.carried != args.documented_carried:
        print("SKIPPED: this tree carries %s, the document's texts name %s" %
              (args.carried, args.documented_carried))
        return SKIPPED
    try:
        run(args)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("the recipe %s ran as written" % args.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
