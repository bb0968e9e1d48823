#!/usr/bin/env python3
"""Finds lambdas with by-value captures written inside a co_await expression.

GCC 12 destroys the captures of a lambda temporary that lives in a co_await operand twice (a
double free for a captured string, a double release for a captured shared pointer). Bind the
lambda to a named variable before the co_await instead. Captures of only `this` or by reference
are harmless and allowed.
"""
import pathlib
import re
import sys

LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(\([^()]*\))?\s*(mutable\s*)?(->\s*[\w:<>]+\s*)?\{")


def harmless(captures: str) -> bool:
    parts = [p.strip() for p in captures.split(",") if p.strip()]
    return all(p in ("this", "&", "*this") or p.startswith("&") for p in parts) and "*this" not in parts


def without_comments(text: str) -> str:
    """Blanks out comments and string literals, keeping line numbers."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
    return pattern.sub(lambda m: '""' if m.group(0).startswith('"') else "\n" * m.group(0).count("\n"), text)


def statements(text: str):
    """Yields (line, statement) for each co_await expression up to its closing semicolon."""
    for match in re.finditer(r"(?<!operator )\bco_await\b", text):
        depth, end = 0, match.start()
        for end in range(match.start(), len(text)):
            ch = text[end]
            if ch in "([{":
                depth += 1
            elif ch in ")]}":
                depth -= 1
                if depth < 0:
                    break
            elif ch == ";" and depth == 0:
                break
        yield text.count("\n", 0, match.start()) + 1, text[match.start():end]


def main() -> int:
    roots = [pathlib.Path(a) for a in sys.argv[1:]] or [pathlib.Path("src")]
    problems = []
    for root in roots:
        for path in sorted(root.rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            text = without_comments(path.read_text(encoding="utf-8", errors="replace"))
            for line, statement in statements(text):
                for lam in LAMBDA.finditer(statement):
                    if not harmless(lam.group(1)):
                        problems.append(f"{path}:{line}: lambda capturing [{lam.group(1)}] inside co_await; "
                                        "bind it to a named variable first")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
