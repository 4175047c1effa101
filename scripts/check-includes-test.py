#!/usr/bin/env python3
"""Runs check-includes.py over small trees and checks what it accepts and what it names."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "check-includes.py"

TABLE = """| floor | module | owns | may use |
|---|---|---|---|
| 0 | `util` | ground | — |
| 1 | `lib` | core | `util` |
| 1 | `paths` | homes | `util` |
| 2 | `app` | top | everything below |
| 2 | `mcp` | tool | `util` |
"""


def run(files, table=TABLE):
    with tempfile.TemporaryDirectory() as top:
        root = Path(top)
        (root / "src").mkdir()
        (root / "src" / "README.md").write_text(table)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(SCRIPT), "--root", str(root)], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("downward, own folder, system and local includes pass",
             {"src/lib/a.cpp": '#include "lib/a.h"\n#include "util/x.h"\n#include <vector>\n#include "near.h"\n',
              "src/app/b.cpp": '#include "lib/a.h"\n#include "paths/p.h"\n', "mcp/c.cpp": '#include "util/x.h"\n'},
             0, []),
            ("an include up the table names its file and line",
             {"src/util/a.cpp": '// x\n#include "lib/a.h"\n'}, 1, ["src/util/a.cpp:2: `util` may not include `lib`"]),
            ("a sibling on the same floor is refused",
             {"src/paths/a.h": '  #  include "lib/a.h"\n'}, 1, ["src/paths/a.h:1: `paths` may not include `lib`"]),
            ("a module outside its row's list is refused even when lower",
             {"mcp/a.cpp": '#include "lib/a.h"\n'}, 1, ["mcp/a.cpp:1: `mcp` may not include `lib`"]),
            ("a folder without a row is named",
             {"src/extra/a.cpp": '#include "util/x.h"\n'}, 1, ["src/extra/a.cpp:1: folder `extra` has no row"]),
            ("includes both ways make a circle",
             {"src/util/a.cpp": '#include "lib/a.h"\n', "src/lib/b.cpp": '#include "util/b.h"\n'},
             1, ["circle between lib, util:", "src/util/a.cpp:1: util -> lib", "src/lib/b.cpp:1: lib -> util"]),
        ]
        for name, files, code, lines in cases:
            with self.subTest(name):
                returned, out = run(files)
                self.assertEqual(returned, code, out)
                for line in lines:
                    self.assertIn(line, out)

    def test_a_row_that_lets_a_module_use_one_above_it_is_refused(self):
        table = TABLE.replace("| 0 | `util` | ground | — |", "| 0 | `util` | ground | `lib` |")
        returned, out = run({"src/util/a.cpp": '#include "lib/a.h"\n'}, table)
        self.assertEqual(returned, 1)
        self.assertIn("`util` (floor 0) may use `lib` (floor 1), which is not below it", out)


if __name__ == "__main__":
    unittest.main()
