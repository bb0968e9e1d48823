#!/usr/bin/env python3
"""Checks that the folders of src/ include each other only downwards along src/layers.txt.

Every quoted #include of a project header is an edge from the including file's folder to the
included file's folder (platform/<name> for the runtime's folders). The check fails, naming the
file, the line and the include, on an include of a folder listed higher than the includer, on a
folder the order does not list, and on every circle of folders.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_order(path: pathlib.Path) -> list[str]:
    lines = (line.split("#", 1)[0].strip() for line in path.read_text().splitlines())
    return [line for line in lines if line]


def folder_of(relative: pathlib.PurePosixPath) -> str:
    parts = relative.parts
    if parts[0] == "platform" and len(parts) > 2:
        return f"platform/{parts[1]}"
    return parts[0] if len(parts) > 1 else "."


def includes(src: pathlib.Path):
    """Yields (file, line number, include text, included file) for each project include."""
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            text = match.group(1)
            for base in (path.parent, src):
                target = (base / text).resolve()
                if target.is_file() and src.resolve() in target.parents:
                    yield path, number, text, target
                    break


def circles(edges: dict[str, dict[str, tuple]]) -> list[list[str]]:
    """Strongly connected groups of more than one folder (Tarjan), each as a closed path."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node: str) -> None:
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in edges.get(node, {}):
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
                groups.append(group)

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return [path_through(sorted(group), edges) for group in groups]


def path_through(group: list[str], edges: dict[str, dict[str, tuple]]) -> list[str]:
    """A closed path from the group's first folder back to itself, inside the group."""
    start, members = group[0], set(group)
    previous, queue = {start: None}, [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(edges.get(node, {})):
            if nxt == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if nxt in members and nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return group + [start]


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    order_file = src / "layers.txt"
    order = read_order(order_file)
    rank = {name: i for i, name in enumerate(order)}
    problems, edges = [], {}
    for path, number, text, target in includes(src):
        here = folder_of(pathlib.PurePosixPath(path.relative_to(src).as_posix()))
        there = folder_of(pathlib.PurePosixPath(target.relative_to(src.resolve()).as_posix()))
        where = f"{path}:{number}: #include \"{text}\""
        for name in (here, there):
            if name not in rank:
                problems.append(f"{where}: folder {name} is not listed in {order_file}; add it where it belongs")
        if here == there or here not in rank or there not in rank:
            continue
        edges.setdefault(here, {}).setdefault(there, (path, number, text))
        if rank[there] > rank[here]:
            problems.append(f"{where}: {here} includes {there}, which sits above it in {order_file}; "
                            "move the shared piece down or raise an event that the upper folder listens to")
    for circle in circles(edges):
        steps = []
        for a, b in zip(circle, circle[1:]):
            path, number, text = edges[a][b]
            steps.append(f"  {a} -> {b}: {path}:{number}: #include \"{text}\"")
        problems.append("circle of folders " + " -> ".join(circle) + "\n" + "\n".join(steps))
    for problem in dict.fromkeys(problems):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
