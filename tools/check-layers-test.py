#!/usr/bin/env python3
"""Runs check-layers.py on small planted trees: it passes a clean one and fails, naming the file
and the include, on an upward include, a circle and a folder the order does not list."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check-layers.py")
ORDER = "platform/core\nplatform/scene\ncore\nflow\nvr\n"

CASES = [
    # (what, files {path: text}, expected exit code, fragments the report must hold)
    ("downward includes pass",
     {"core/A.h": '#include "platform/scene/S.h"\n', "flow/F.cpp": '#include "core/A.h"\n#include <vector>\n',
      "platform/scene/S.h": '#include "platform/core/C.h"\n', "platform/core/C.h": ""},
     0, []),
    ("an upward include fails naming the file, line and include",
     {"core/A.cpp": '// one\n#include "flow/F.h"\n', "flow/F.h": ""},
     1, ['core/A.cpp:2: #include "flow/F.h"', "core includes flow, which sits above it"]),
    ("a circle fails naming every step of it",
     {"flow/F.cpp": '#include "vr/V.h"\n', "vr/V.cpp": '#include "flow/F.h"\n', "flow/F.h": "", "vr/V.h": ""},
     1, ["circle of folders flow -> vr -> flow", 'vr/V.cpp:1: #include "flow/F.h"', 'flow/F.cpp:1: #include "vr/V.h"']),
    ("a runtime folder including one above it fails",
     {"platform/core/C.cpp": '#include "platform/scene/S.h"\n', "platform/scene/S.h": ""},
     1, ["platform/core includes platform/scene"]),
    ("a folder missing from the order fails",
     {"extra/X.cpp": '#include "core/A.h"\n', "core/A.h": ""},
     1, ["folder extra is not listed"]),
    ("an include relative to the file counts too",
     {"core/A.cpp": '#include "../flow/F.h"\n', "flow/F.h": ""},
     1, ['core/A.cpp:1: #include "../flow/F.h"']),
]


def run(files: dict[str, str]) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder) / "src"
        for path, text in {"layers.txt": ORDER, **files}.items():
            (src / path).parent.mkdir(parents=True, exist_ok=True)
            (src / path).write_text(text)
        return subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True, text=True)


def main() -> int:
    failures = 0
    for what, files, code, fragments in CASES:
        result = run(files)
        missing = [f for f in fragments if f not in result.stdout]
        if result.returncode != code or missing:
            failures += 1
            print(f"FAIL {what}: exit {result.returncode} (expected {code}), missing {missing}\n{result.stdout}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
