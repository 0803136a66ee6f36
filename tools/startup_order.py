#!/usr/bin/env python3
"""Writes the list of App's functions that a start-up runs, for the linker to
place side by side (host/app_startup_order.txt): the kernel maps code in
runs of pages around each one touched, so start-up code spread over the
whole library makes most of it resident.

It starts the built program under Callgrind on a copy of DOCUMENT in a fresh
home, with the start-up probe, which quits once the program is idle. Names
the code no longer has are skipped by the link, and new code lands after the
listed, so a stale list only costs memory. Under Callgrind a start on a fresh copy can stall in the system proxy lookup
of its first download; the run then ends at its time limit, and the same
steps by hand (a first start killed after a few seconds, then the profiled
start) on a home whose document was opened a few times before do finish.
Usage:
  tools/startup_order.py PROGRAM DOCUMENT [OUT]
"""

import os
import shutil
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    program, document = sys.argv[1], sys.argv[2]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[3] if len(sys.argv) == 4 else os.path.join(root, "host", "app_startup_order.txt")
    with tempfile.TemporaryDirectory() as home:
        folders = {name: os.path.join(home, name) for name in ("data", "config", "cache", "runtime")}
        for folder in folders.values():
            os.makedirs(folder, mode=0o700)
        place = os.path.join(folders["data"], "Pennyvane", "Pennyvane Loftdesk", "Pennyvane")
        os.makedirs(place)
        shutil.copyfile(document, os.path.join(place, "pennyvane.db"))
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=folders["data"], XDG_CONFIG_HOME=folders["config"],
                           XDG_CACHE_HOME=folders["cache"], XDG_RUNTIME_DIR=folders["runtime"],
                           QT_QPA_PLATFORM="offscreen", PV_STARTUP_PROBE="1")
        environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # A first start migrates the document and is killed, as the start-up
        # benchmark's first one leaves it; the second is the one listed.
        first = subprocess.Popen([program], env=dict(environment, PV_STARTUP_PROBE=""),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            first.wait(timeout=4)
        except subprocess.TimeoutExpired:
            first.kill()
            first.wait()
        profile = os.path.join(home, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, "--demangle=no",
                        "--compress-strings=no", "--compress-pos=no", "--dump-instr=no", program],
                       env=environment, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=900)
        names = []
        seen = set()
        library = None
        with open(profile, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                if line.startswith("ob="):
                    library = line[3:].strip()
                elif line.startswith("fn=") and library and os.path.basename(library).startswith("libApp."):
                    name = line[3:].strip()
                    # Callgrind's own marks (a function entered again) are no symbols.
                    name = name.split("'", 1)[0]
                    if name and name not in seen and not name.startswith("0x"):
                        seen.add(name)
                        names.append(name)
    with open(out, "w", encoding="utf-8") as listing:
        listing.writelines(name + "\n" for name in names)
    print("%d functions listed in %s" % (len(names), out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
