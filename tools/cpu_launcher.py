#!/usr/bin/env python3
"""Compiler and linker launcher of scripts/build_cost.sh: runs the command it
is given and appends the CPU seconds it took (user and system, of it and its
children) and its output file to the log named by PV_BUILD_COST_LOG."""

import os
import resource
import subprocess
import sys


def main():
    command = sys.argv[1:]
    result = subprocess.call(command)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    output = ""
    for i, word in enumerate(command[:-1]):
        if word == "-o":
            output = command[i + 1]
    log = os.environ.get("PV_BUILD_COST_LOG")
    if log and output:
        with open(log, "a", encoding="utf-8") as out:
            out.write("%.3f %s\n" % (usage.ru_utime + usage.ru_stime, output))
    return result


if __name__ == "__main__":
    sys.exit(main())
