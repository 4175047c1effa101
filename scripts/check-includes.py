#!/usr/bin/env python3
"""Checks that every #include "…" between the folders of src/ and mcp/ follows the module table.

The table is the one in src/README.md: each row names a module, its floor and the modules it may use.
A module may include itself and the modules its row lists; a listed module must stand on a lower
floor, so the table itself can hold no circle. Tests count like the code beside them: a test may use
fixtures of its own module or of one the module may use.

Fails, printing file:line, when an include names a module the row does not allow, a folder missing
from the table, or when the includes between modules form a circle.
  --figures   print the number of disallowed includes and of module circles, and exit 0
  --root DIR  check the tree at DIR instead of the one holding this script
"""
import re
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([a-z_]+)`\s*\|[^|]*\|([^|]*)\|\s*$")
EVERYTHING_BELOW = "everything below"
TEST_FILE = re.compile(r"(_test|test_|/testing/)")


def read_table():
    """Returns {module: (floor, allowed set)} from the table's rows."""
    modules = {}
    wide = set()
    for line in TABLE.read_text().splitlines():
        row = ROW.match(line)
        if not row:
            continue
        floor, name, uses = int(row.group(1)), row.group(2), row.group(3)
        modules[name] = (floor, set(re.findall(r"`([a-z_]+)`", uses)))
        if EVERYTHING_BELOW in uses:
            wide.add(name)
    for name in wide:
        floor, allowed = modules[name]
        allowed.update(other for other, (f, _) in modules.items() if f < floor)
    return modules


def table_faults(modules):
    faults = []
    for name, (floor, allowed) in sorted(modules.items()):
        for used in sorted(allowed):
            if used not in modules:
                faults.append(f"{TABLE.relative_to(TOP)}: `{name}` may use `{used}`, which has no row")
            elif modules[used][0] >= floor:
                faults.append(f"{TABLE.relative_to(TOP)}: `{name}` (floor {floor}) may use "
                              f"`{used}` (floor {modules[used][0]}), which is not below it")
    return faults


def module_of(path):
    parts = path.relative_to(TOP).parts
    return "mcp" if parts[0] == "mcp" else parts[1]


def includes():
    """Yields (file, line number, including module, included module) for includes between folders."""
    for folder in ("src", "mcp"):
        for path in sorted((TOP / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            source = module_of(path)
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                found = INCLUDE.match(line)
                if not found or "/" not in found.group(1):
                    continue
                target = found.group(1).split("/")[0]
                if target != source:
                    yield path.relative_to(TOP), number, source, target


def circles(edges):
    """Strongly connected groups of more than one module (Tarjan), each as a sorted list."""
    graph = {}
    for source, target in edges:
        graph.setdefault(source, set()).add(target)
        graph.setdefault(target, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def main(argv):
    global TOP, TABLE
    sys.setrecursionlimit(10000)
    figures_only = "--figures" in argv
    if "--root" in argv:
        TOP = Path(argv[argv.index("--root") + 1]).resolve()
    TABLE = TOP / "src" / "README.md"
    modules = read_table()
    faults = table_faults(modules)
    found = list(includes())
    upward = []
    for path, number, source, target in found:
        if source not in modules:
            upward.append(f"{path}:{number}: folder `{source}` has no row in {TABLE.relative_to(TOP)}")
        elif target not in modules[source][1]:
            upward.append(f"{path}:{number}: `{source}` may not include `{target}`")
    groups = circles({(source, target) for _, _, source, target in found})
    for group in groups:
        lines = [f"{path}:{number}: {source} -> {target}" for path, number, source, target in found
                 if source in group and target in group]
        faults.append(f"circle between {', '.join(group)}:\n  " + "\n  ".join(lines))
    if figures_only:
        edges = {(source, target) for _, _, source, target in found}
        tests = sum(1 for fault in upward if TEST_FILE.search(fault.split(":")[0]))
        print(f"includes against the table: {len(upward)} ({tests} of them in tests)")
        print(f"circles between modules: {len(groups)}, holding {sum(map(len, groups))} modules" +
              "".join(f"\n  {' '.join(group)}" for group in groups))
        print(f"pairs of modules that include each other: "
              f"{sum(1 for source, target in edges if source < target and (target, source) in edges)}")
        return 0
    faults = upward + faults
    for fault in faults:
        print(fault)
    if faults:
        print(f"include check: {len(faults)} fault(s); the allowed uses are the table in "
              f"{TABLE.relative_to(TOP)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
