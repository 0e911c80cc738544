#!/usr/bin/env python3
"""Runs clang-tidy over the repository's files of a compile database, in parallel, and fails on
any finding; each finding is printed once (one in a header shows up once per file including it).

A file found clean is remembered by the hash of what clang-tidy reads: its preprocessed text
(comments kept, so NOLINT counts; the repository's path taken out, so clones share it), its
compile flags, the clang-tidy version and the .clang-tidy configuration. A later run skips the
file while that hash is unchanged, as ccache skips a compile. Findings are never remembered.

Usage: tools/run_clang_tidy.py [--jobs N] [--cache DIR] BUILD_DIR [FILE...]
(FILE: paths from the repository root; default every .cc file of the repository that the
database compiles, generated code under build/ left out).
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FINDING = re.compile(r"^\S+:\d+:\d+: (error|warning): ")


def preprocess_command(entry):
    """The entry's compile command, preprocessing to standard output with comments kept."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            out.append(arg)
    return out[:1] + ["-E", "-C", "-o", "-"] + out[1:], args


def file_key(entry, salt):
    """The hash of everything clang-tidy reads for this entry, or None when it does not
    preprocess (clang-tidy then reports why)."""
    command, args = preprocess_command(entry)
    run = subprocess.run(command, cwd=entry["directory"], capture_output=True)
    if run.returncode != 0:
        return None
    digest = hashlib.sha256(salt)
    digest.update(" ".join(a for a in args).replace(ROOT, "<root>").encode())
    digest.update(run.stdout.replace(ROOT.encode(), b"<root>"))
    return digest.hexdigest()


def tidy(entry, build_dir, salt, cache):
    key = file_key(entry, salt) if cache else None
    stamp = os.path.join(cache, key[:2], key) if key else None
    if stamp and os.path.exists(stamp):
        return entry["file"], True, "", True
    run = subprocess.run(["clang-tidy", "-p", build_dir, "--quiet", entry["file"]],
                         capture_output=True, text=True)
    output = run.stdout + run.stderr
    if run.returncode == 0 and stamp:
        os.makedirs(os.path.dirname(stamp), exist_ok=True)
        open(stamp, "w").close()
    return entry["file"], run.returncode == 0, output, False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--cache", default="", help="folder of clean-file stamps (none: no cache)")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    with open(os.path.join(args.build_dir, "compile_commands.json")) as f:
        database = json.load(f)
    by_file = {}
    for entry in database:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        entry["file"] = path
        by_file.setdefault(path, entry)
    if args.files:
        wanted = [os.path.normpath(os.path.join(ROOT, f)) for f in args.files]
        missing = [f for f in wanted if f not in by_file]
        if missing:
            sys.exit("run_clang_tidy: not in the compile database: " + " ".join(missing))
    else:
        build = os.path.join(ROOT, "build") + os.sep
        wanted = sorted(f for f in by_file
                        if f.startswith(ROOT + os.sep) and not f.startswith(build)
                        and f.endswith(".cc"))

    version = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    with open(os.path.join(ROOT, ".clang-tidy"), "rb") as f:
        salt = version + f.read()

    findings = set()
    failed = []
    cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = [pool.submit(tidy, by_file[f], args.build_dir, salt, args.cache) for f in wanted]
        for job in concurrent.futures.as_completed(jobs):
            path, clean, output, hit = job.result()
            cached += hit
            if clean:
                continue
            failed.append(path)
            lines = [line for line in output.splitlines() if FINDING.match(line)]
            # A file that fails without a finding line (a crash, a missing header): all of it.
            findings.update(lines or ["%s: clang-tidy failed:\n%s" % (path, output)])
    print("run_clang_tidy: %d files, %d clean from the cache" % (len(wanted), cached))
    if failed:
        for line in sorted(findings):
            print(line.replace(ROOT + os.sep, ""))
        sys.exit("run_clang_tidy: %d findings in %d files" % (len(findings), len(failed)))


if __name__ == "__main__":
    main()
