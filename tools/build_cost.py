#!/usr/bin/env python3
"""What a build costs: the CPU seconds of a cold build of the normal tree,
of each target in it (the largest test programs listed), and of the rebuild
that touching each of the most-included headers would cause.

The build runs in its own folder with no compiler cache, every compile and
link through tools/cpu_launcher.py, which logs the CPU seconds of each. A
header's rebuild is what `ninja -n` would run after touching it (the header's
time is put back afterwards), costed at the cold build's figures: nothing is
built twice.

Usage: tools/build_cost.py [--build-dir DIR] [--jobs N] [--headers N]
                           [--reuse] [HEADER...]
HEADER: more headers to cost besides the most-included ones. --reuse costs
an earlier run's folder again without building it.
"""

import argparse
import collections
import os
import re
import resource
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALWAYS = ["app/state/state_container.h", "app/state/app_state.h"]


def cold_build(build, jobs, log):
    launcher = os.path.join(ROOT, "tools", "cpu_launcher.py")
    env = dict(os.environ, CCACHE_DISABLE="1", PV_BUILD_COST_LOG=log)
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                    "-DCMAKE_C_COMPILER_LAUNCHER=" + launcher,
                    "-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher,
                    "-DCMAKE_CXX_LINKER_LAUNCHER=" + launcher],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    if os.path.exists(log):
        os.remove(log)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    command = ["ninja", "-C", build] + (["-j%d" % jobs] if jobs else [])
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, time.monotonic() - started


def read_log(build, log):
    costs = {}
    for line in open(log, encoding="utf-8"):
        seconds, output = line.split(" ", 1)
        output = os.path.relpath(os.path.normpath(os.path.join(build, output.strip())), build)
        costs[output] = costs.get(output, 0.0) + float(seconds)
    return costs


def target_of(output):
    found = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    if found:
        return found.group(1)
    name = os.path.basename(output)
    name = re.sub(r"^lib", "", name)
    return re.sub(r"\.(a|so)(\.[0-9.]+)?$", "", name)


def header_users(build):
    """Header (relative to the root) -> the outputs that depend on it."""
    text = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                          text=True).stdout
    users = collections.defaultdict(set)
    output = None
    for line in text.splitlines():
        if line and not line.startswith(" "):
            output = line.split(":", 1)[0]
            continue
        path = line.strip()
        if not path or output is None:
            continue
        full = os.path.normpath(path if os.path.isabs(path) else os.path.join(build, path))
        if full.startswith(ROOT + os.sep) and not full.startswith(build + os.sep) and full.endswith(".h"):
            users[os.path.relpath(full, ROOT)].add(output)
    return users


def probe_manifest(build):
    """build.ninja without the edge that re-runs CMake: a dry run takes the
    always-run check of the globs for a change and would stop there."""
    probe = os.path.join(build, "cost_probe.ninja")
    kept, skipping = [], False
    for line in open(os.path.join(build, "build.ninja"), encoding="utf-8"):
        if line.startswith("build build.ninja"):
            skipping = True
            continue
        if skipping and line.startswith((" ", "\t")):
            continue
        skipping = False
        kept.append(line)
    with open(probe, "w", encoding="utf-8") as out:
        out.writelines(kept)
    return "cost_probe.ninja"


def rebuild_outputs(build, manifest, header):
    """The outputs `ninja -n` would make after `header` is touched."""
    path = os.path.join(ROOT, header)
    kept = os.stat(path)
    try:
        os.utime(path, None)
        text = subprocess.run(["ninja", "-C", build, "-f", manifest, "-n", "-d", "explain"],
                              capture_output=True, text=True).stderr
    finally:
        os.utime(path, ns=(kept.st_atime_ns, kept.st_mtime_ns))
    outputs = set()
    for line in text.splitlines():
        found = re.match(r"ninja explain: (\S+) is dirty", line)
        if found:
            outputs.add(found.group(1))
    return outputs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-cost"))
    parser.add_argument("--jobs", type=int, default=0)
    parser.add_argument("--headers", type=int, default=10)
    parser.add_argument("--reuse", action="store_true")
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    log = os.path.join(build, "cpu_seconds.log")
    os.makedirs(build, exist_ok=True)
    if not args.reuse:
        cpu, wall = cold_build(build, args.jobs, log)
        print("cold build: %.0f CPU s (%.0f s wall)" % (cpu, wall))
    costs = read_log(build, log)
    total = sum(costs.values())
    print("cold build, compiles and links: %.0f CPU s in %d steps" % (total, len(costs)))

    by_target = collections.Counter()
    for output, seconds in costs.items():
        by_target[target_of(output)] += seconds
    tests = [(t, s) for t, s in by_target.items() if t.endswith("_tests")]
    print("\nlargest test programs, cold (their own compiles and link):")
    for name, seconds in sorted(tests, key=lambda x: -x[1])[:5]:
        print("  %7.0f CPU s  %s" % (seconds, name))
    print("\nlargest targets, cold:")
    for name, seconds in by_target.most_common(8):
        print("  %7.0f CPU s  %s" % (seconds, name))

    users = header_users(build)
    ranked = [h for h, _ in sorted(users.items(), key=lambda x: (-len(x[1]), x[0]))[:args.headers]]
    headers = ranked + [h for h in ALWAYS + args.extra if h not in ranked]
    manifest = probe_manifest(build)
    print("\nrebuild after touching a header (CPU s, share of the cold build, outputs):")
    for header in headers:
        if not os.path.exists(os.path.join(ROOT, header)):
            print("  %-48s (no such header)" % header)
            continue
        outputs = rebuild_outputs(build, manifest, header)
        seconds = sum(costs.get(o, 0.0) for o in outputs)
        print("  %7.0f  %4.1f%%  %4d  %s" % (seconds, 100.0 * seconds / total, len(outputs), header))
    return 0


if __name__ == "__main__":
    sys.exit(main())
