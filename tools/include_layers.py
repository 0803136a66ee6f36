#!/usr/bin/env python3
"""Fails when a unit includes a header of a folder library that its own
target does not link, directly or through what it links, and when a folder
library links itself through others: together, no folder includes one above
it. Also fails when a screen's unit (under ui/, tests aside) includes the
data access (database/access/) or opens a database transaction, unless
tools/screen_data_exceptions.txt names it with its reason; a named unit that
no longer does either fails too, so that the list only shrinks.

A library is the folder of a CMakeLists.txt that calls pv_library; it owns
every file below it but those of a nested library. Its tests/ folders (its
own and those of its subfolders) are the test program of its pv_tests call;
a header there (a test helper) counts as the library's own. Links are read
from the pv_library and pv_tests calls and from target_link_libraries.
bench/, fuzz/ and host/ link per program and are left out. Usage: tools/include_layers.py [ROOT]
"""

import os
import re
import sys

SKIP = {"build", "build-sanitize", "third_party", ".git", "bench", "fuzz", "host", "cmake"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A transaction opened on the database or its context, or a context taken.
TRANSACTION = re.compile(r"(\.|->)transaction\s*\(|\bTransactionContext\b")
EXCEPTIONS = "tools/screen_data_exceptions.txt"


def calls(text, name):
    """The argument words of every call of `name` in a CMake text."""
    for match in re.finditer(r"\b%s\s*\(" % name, text):
        depth, i = 1, match.end()
        while depth and i < len(text):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        body = re.sub(r"#[^\n]*", "", text[match.end():i - 1])
        yield re.findall(r"[^\s]+", body)


def read_targets(root):
    folders = {}   # folder relative to root -> (library, test program)
    links = {}     # target -> set of linked targets
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in SKIP and not d.startswith("build")]
        if "CMakeLists.txt" not in filenames:
            continue
        text = open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8").read()
        folder = os.path.relpath(dirpath, root)
        library = tests = None
        for words in calls(text, "pv_library"):
            library = words[0]
            links.setdefault(library, set()).update(w for w in words[1:] if w.startswith("pv_"))
        for words in calls(text, "pv_tests"):
            tests = words[0]
            links.setdefault(tests, set()).update(w for w in words[1:] if w.startswith("pv_"))
        for words in calls(text, "target_link_libraries"):
            links.setdefault(words[0], set()).update(w for w in words[1:] if w.startswith("pv_"))
        if library:
            folders[folder] = (library, tests)
    return folders, links


def closure(target, links):
    seen, pending = set(), [target]
    while pending:
        current = pending.pop()
        if current in seen:
            continue
        seen.add(current)
        pending.extend(links.get(current, ()))
    return seen


def cycles(folders, links):
    """The folder libraries that reach themselves through their links."""
    libraries = {library for library, _ in folders.values()}
    return sorted(l for l in libraries if any(l in closure(n, links) for n in links.get(l, ())))


def owner(path, folders):
    """(library, test program or None) of a file relative to the root."""
    parts = path.split("/")
    for cut in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:cut])
        if folder in folders:
            library, tests = folders[folder]
            in_tests = "tests" in parts[cut:-1]
            return library, (tests if in_tests else None)
    return None, None


def read_exceptions(root):
    """Path -> reason, from lines "path: reason" ('#' starts a comment)."""
    named = {}
    for line in open(os.path.join(root, EXCEPTIONS), encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if line:
            path, _, reason = line.partition(":")
            named[path.strip()] = reason.strip()
    return named


def screen_data(root, path, text):
    """What a screen's unit does that belongs to a service, or None."""
    if not path.startswith("ui/") or "/tests/" in path:
        return None
    if any(i.startswith("database/access/") for i in INCLUDE.findall(text)):
        return "includes the data access (database/access/)"
    if TRANSACTION.search(text):
        return "opens a database transaction"
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    folders, links = read_targets(root)
    reach = {}
    faults = []
    checked = 0
    named = read_exceptions(root)
    seen_named = set()
    for folder in sorted(folders):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = [d for d in dirnames if d not in SKIP]
            for name in sorted(filenames):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                library, tests = owner(path, folders)
                if library != folders[folder][0]:
                    continue  # a nested library's file, read with its own folder
                unit_target = tests or library
                if unit_target not in reach:
                    reach[unit_target] = closure(unit_target, links)
                text = open(os.path.join(root, path), encoding="utf-8").read()
                doing = screen_data(root, path, text)
                if doing and path in named:
                    seen_named.add(path)
                elif doing:
                    faults.append(f"{path}: a screen that {doing}; its work belongs to a service's editor or flow")
                for included in INCLUDE.findall(text):
                    if not os.path.isfile(os.path.join(root, included)):
                        continue  # relative to the unit's folder, or generated
                    checked += 1
                    needed, _ = owner(included, folders)
                    if needed and needed not in reach[unit_target]:
                        faults.append(f"{path}: includes {included} of {needed}, which {unit_target} does not link")
    for path in sorted(set(named) - seen_named):
        faults.append(f"{EXCEPTIONS}: {path} no longer needs its exception; remove it")
    for library in cycles(folders, links):
        faults.append(f"{library} links itself through the libraries it links")
    for fault in faults:
        print(fault)
    print(f"include layers: {checked} includes read, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
