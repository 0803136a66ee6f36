#!/usr/bin/env python3
"""Writes App's version script: App exports only the symbols that the host's
objects name (as undefined or as their own vague-linkage copy) and App's
libraries define; everything else binds inside App. A copy defined on both
sides stays exported, so that one instance of it exists in the process.

The file is rewritten only when its text changes, so App relinks only when
its exports do. Usage:
  tools/app_exports.py --nm NM --out FILE --libs A.a... --users B.o...
"""

import argparse
import os
import subprocess
import sys


def symbols(nm, files, defined_only):
    """The symbol names of the given objects or archives."""
    args = [nm, "--format=posix", "--no-sort"]
    if defined_only:
        args.append("--defined-only")
    found = set()
    # In slices, to stay well under the command line's limit.
    for start in range(0, len(files), 200):
        out = subprocess.run(args + files[start:start + 200], check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            words = line.split()
            # "name type [value size]"; archive member headers end with ':'.
            if len(words) < 2 or words[0].endswith(":") or words[0].endswith("]:"):
                continue
            kind = words[1]
            # Lower case is a file's own symbol, but for the weak and unique kinds.
            if kind.islower() and kind not in "uvw":
                continue
            if defined_only and kind in "Uvw":
                continue
            found.add(words[0])
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--libs", nargs="+", required=True)
    parser.add_argument("--users", nargs="+", required=True)
    options = parser.parse_args()

    defined = symbols(options.nm, options.libs, True)
    named = symbols(options.nm, options.users, False)
    exports = sorted(defined & named)
    text = "{\n  global:\n" + "".join("    %s;\n" % name for name in exports) + "  local:\n    *;\n};\n"
    try:
        with open(options.out, encoding="utf-8") as existing:
            if existing.read() == text:
                return 0
    except FileNotFoundError:
        pass
    temporary = options.out + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, options.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
