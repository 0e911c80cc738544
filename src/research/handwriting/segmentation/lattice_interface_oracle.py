#!/usr/bin/env python3
"""Reference numbering of single-character lattices, for lattice_interface_test.cc.

Input (file named by the first argument), one lattice after another:
  L <number of edges>
  E <source state> <target state> <number of characters>    (one line per edge, edges_ order)
Output, per lattice: "L", then one line per character edge "<position> <start> <edge> <char>"
in the order the edges stand in their positions (grouped by end position, ascending), where
<edge> is the lattice edge's index and <char> the character's index in its label.

Each state is named by the first edge that touches it (as source: offset 0, as target: offset
n); the inner points of a label belong to its edge. Points are numbered in topological order,
always taking the smallest ready (edge, offset) pair; repeated arcs count once.
"""

import heapq
import sys


def number(edges):
    key_of_state = {}
    records = []  # (from key, to key, edge, char)
    for index, (source, target, n) in enumerate(edges):
        if n == 0:
            continue
        key_of_state.setdefault(source, (index, 0))
        key_of_state.setdefault(target, (index, n))
        for i in range(n):
            start = key_of_state[source] if i == 0 else (index, i)
            end = key_of_state[target] if i == n - 1 else (index, i + 1)
            records.append((start, end, index, i))
    arcs = {}
    indegree = {}
    for start, end, _, _ in records:
        indegree.setdefault(start, 0)
        indegree.setdefault(end, 0)
        if end not in arcs.setdefault(start, set()):
            arcs[start].add(end)
            indegree[end] += 1
    ready = [key for key, count in indegree.items() if count == 0]
    heapq.heapify(ready)
    numbers = {}
    while ready:
        key = heapq.heappop(ready)
        numbers[key] = len(numbers)
        for nxt in arcs.get(key, ()):
            indegree[nxt] -= 1
            if indegree[nxt] == 0:
                heapq.heappush(ready, nxt)
    placed = {}
    for start, end, edge, char in records:
        placed.setdefault(numbers[end], []).append((numbers[start], edge, char))
    lines = ["L"]
    for position in sorted(placed):
        for start, edge, char in placed[position]:
            lines.append("%d %d %d %d" % (position, start, edge, char))
    return lines


def main():
    with open(sys.argv[1]) as f:
        tokens = f.read().split("\n")
    out = []
    i = 0
    while i < len(tokens):
        line = tokens[i].split()
        i += 1
        if not line:
            continue
        assert line[0] == "L"
        edges = []
        for _ in range(int(line[1])):
            _, source, target, n = tokens[i].split()
            i += 1
            edges.append((int(source), int(target), int(n)))
        out.extend(number(edges))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
