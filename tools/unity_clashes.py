#!/usr/bin/env python3
"""Lists the file-level names that keep units of one target out of one unity
batch, as tools/unity_batches.py sees them, over every pair of its units.

    tools/unity_clashes.py FOLDER [--lib]

By default the test units: tests/*.cpp of FOLDER and of its subfolders; with
--lib every .cpp below FOLDER except tests/ and testing/. Either way without
the subfolders that have their own CMakeLists.txt (as pv_tests and
pv_library take them). Prints each clashing name with the units that
declare or use it."""
import collections
import glob
import itertools
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unity_batches as ub  # noqa: E402
folder = sys.argv[1].rstrip('/')
lib = '--lib' in sys.argv
files = []
for root, dirs, names in os.walk(folder):
    rel = os.path.relpath(root, folder)
    if root != folder and os.path.exists(os.path.join(root, 'CMakeLists.txt')):
        dirs[:] = []; continue
    parts = rel.split(os.sep)
    if 'tests' in parts or 'testing' in parts:
        dirs[:] = []
        if lib or parts[-1] != 'tests':
            continue
        files += glob.glob(os.path.join(root, '*.cpp'))
    elif lib:
        files += [os.path.join(root, n) for n in names if n.endswith('.cpp')]
files.sort()
info = {f: ub.file_names(open(f, encoding='utf-8').read()) for f in files}
why = collections.defaultdict(set)
pairs = 0
for a, b in itertools.combinations(files, 2):
    na, ia, fa, ida, ca, _, oa = info[a]
    nb, ib, fb, idb, cb, _, ob = info[b]
    w = ((na - oa) & nb) | (na & (nb - ob)) | (ia & idb) | (ib & ida) | (fa & cb) | (fb & ca)
    if w: pairs += 1
    for n in w:
        why[n].add(os.path.relpath(a)); why[n].add(os.path.relpath(b))
print('%d units, %d clashing pairs' % (len(files), pairs))
for n, units in sorted(why.items(), key=lambda x: -len(x[1])):
    print('%-28s %d: %s' % (n, len(units), ' '.join(sorted(units))))
