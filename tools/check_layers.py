#!/usr/bin/env python3
"""Fails on an include that points up the layer order of ARCHITECTURE.md, or on a cycle
between the static libraries.

The layers are read from the fenced ```layers block of ARCHITECTURE.md: one layer a line,
bottom first, as `name: folder/ folder/ ...`; a line may hold groups that sit beside each other,
separated by ` | ` (`gesture: a/ b/ | handwriting: c/`), and a group may include neither its
neighbours nor anything above. A file belongs to the group of its longest matching folder
(rooted at src/); an entry with a `*` is a pattern a file matches wherever it lies, and
wins over folders (`*.proto`: every schema sits in the schemas layer). Library code may include its own group and the layers below; tests and their
helpers (`*_test.cc`, `*_testing.h`, `*_testing.cc`, `*_fuzzer.cc`, `*_test_doubles.*`,
`testing/`) may include anything.

The libraries are the `hmm_subsystem` statements of src/CMakeLists.txt with the files their
directories add through `hmm_sources`; a header without a source of its own belongs to the
library its folder builds. Two graphs must be acyclic: the declared DEPS, and the one the
library sources' includes draw.

Usage: tools/check_layers.py [--root DIR] [--edges]   (--edges lists every library include
edge that crosses a group, for the architecture notes).
"""

import argparse
import collections
import fnmatch
import os
import re
import sys

TEST_NAME = re.compile(r"(_test\.cc|_testing\.h|_testing\.cc|_fuzzer\.cc|_test_doubles\.(cc|h))$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_layers(root):
    text = open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8").read()
    m = re.search(r"```layers\n(.*?)```", text, re.S)
    if not m:
        sys.exit("check_layers: ARCHITECTURE.md has no ```layers block")
    groups = []  # (rank, name, [folders])
    rank = 0
    for line in m.group(1).splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        for part in line.split(" | "):
            name, _, folders = part.partition(":")
            groups.append((rank, name.strip(), folders.split()))
        rank += 1
    return groups


def group_of(path, groups):
    """The group of a file: its longest matching folder, or a pattern (`*.proto`) it matches."""
    best = None
    for rank, name, folders in groups:
        for folder in folders:
            if "*" in folder:
                if fnmatch.fnmatch(path, folder):
                    return (rank, name, folder)
            elif path.startswith(folder) and (best is None or len(folder) > len(best[2])):
                best = (rank, name, folder)
    return best


def is_test(path):
    return path.startswith("testing/") or TEST_NAME.search(path) is not None


def cmake_libraries(root):
    """Maps each library source (rooted at src/) to its library; returns the declared deps too."""
    src = os.path.join(root, "src")
    deps = {}
    top = open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8").read()
    for m in re.finditer(r"hmm_subsystem\((\w+)(.*?)\)", top, re.S):
        body = m.group(2).split("TEST_DEPS")[0]
        names = re.findall(r"\b(hmm_\w+)\b", body.replace("DEPS", " "))
        deps[m.group(1)] = [n for n in names if n != m.group(1)]
    sources = {}
    for dirpath, _, files in os.walk(src):
        if "CMakeLists.txt" not in files:
            continue
        text = open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8").read()
        for m in re.finditer(r"(?:hmm_sources\((\w+)|target_sources\((\w+)\s+PRIVATE)\s+([^)]*)\)",
                             text):
            lib = m.group(1) or m.group(2)
            for f in m.group(3).split():
                if "$" in f or not f.endswith((".cc", ".h")):
                    continue
                path = os.path.relpath(os.path.normpath(os.path.join(dirpath, f)), src)
                sources[path] = lib
    return sources, deps


def find_cycle(graph):
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--edges", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    src = os.path.join(root, "src")
    groups = read_layers(root)
    sources, declared = cmake_libraries(root)

    # Headers without a source belong to the library their folder builds most.
    folder_libs = collections.defaultdict(collections.Counter)
    for path, lib in sources.items():
        folder_libs[os.path.dirname(path)][lib] += 1

    def library_of(path):
        if path in sources:
            return sources[path]
        stem = re.sub(r"\.(h|cc)$", "", path)
        if stem + ".cc" in sources:
            return sources[stem + ".cc"]
        libs = folder_libs.get(os.path.dirname(path))
        return libs.most_common(1)[0][0] if libs else None

    problems = []
    crossing = collections.Counter()
    lib_graph = collections.defaultdict(set)
    for dirpath, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith((".h", ".cc")):
                continue
            path = os.path.relpath(os.path.join(dirpath, f), src)
            here = group_of(path, groups)
            if here is None:
                problems.append(f"src/{path}: in no layer of ARCHITECTURE.md")
                continue
            test = is_test(path)
            text = open(os.path.join(dirpath, f), encoding="utf-8", errors="replace").read()
            for inc in INCLUDE.findall(text):
                target = re.sub(r"\.pb\.h$", ".proto", inc)
                if not os.path.exists(os.path.join(src, target)):
                    continue  # a system or generated header outside the tree
                there = group_of(target, groups)
                if there is None:
                    continue
                if not test:
                    if there[1] != here[1]:
                        crossing[(here[1], there[1])] += 1
                    if there[0] > here[0] or (there[0] == here[0] and there[1] != here[1]):
                        problems.append(f"src/{path}: includes {inc} ({here[1]} -> {there[1]})")
                    a, b = library_of(path), library_of(target)
                    if a and b and a != b and not is_test(target):
                        lib_graph[a].add(b)

    cycle = find_cycle(declared)
    if cycle:
        problems.append("declared library dependencies form a cycle: " + " -> ".join(cycle))
    cycle = find_cycle(lib_graph)
    if cycle:
        problems.append("library includes form a cycle: " + " -> ".join(cycle))

    if args.edges:
        for (a, b), n in sorted(crossing.items()):
            print(f"{a} -> {b}: {n}")
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} finding(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
