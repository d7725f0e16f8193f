"""Compare opening a graph root with this build of the module and another one.

    python bench/scan_bench.py /tmp/vault100k --baseline DIR [--repeat 7] [--syscalls]

DIR holds another build of `_lorewood` (for example main's, installed with
`pip install --target DIR .` from its checkout). Each run opens the root in a
fresh process, alternating between the two builds, after one warm-up run of
each; the report gives each build's median open time and the ratio of this
build to the baseline, measured in the same run. With --syscalls, each build
opens the root once more under `strace -f -c`, and the system calls of the open
are reported (those of starting the interpreter and importing the module, from
a run that only imports, are subtracted).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

OPEN = r"""
import sys, time, _lorewood
start = time.perf_counter()
index = _lorewood.open_index(sys.argv[1])
print(time.perf_counter() - start, len(index))
"""
IMPORT_ONLY = "import _lorewood"


def environment(module_dir):
    env = dict(os.environ)
    if module_dir:
        env["PYTHONPATH"] = module_dir
    return env


def open_once(root, module_dir):
    out = subprocess.run(
        [sys.executable, "-c", OPEN, root],
        check=True,
        capture_output=True,
        text=True,
        env=environment(module_dir),
    ).stdout.split()
    return float(out[0]), int(out[1])


def syscalls(args, module_dir):
    """Total system calls of `python -c args...`, all threads, under strace."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(
            ["strace", "-f", "-c", "-o", report.name, sys.executable, "-c", *args],
            check=True,
            capture_output=True,
            env=environment(module_dir),
        )
        lines = [line.split() for line in report.read().splitlines()]
    total = next(line for line in lines if line and line[-1] == "total")
    return int(total[3] if len(total) == 6 else total[2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--baseline", required=True, help="directory holding the other build")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--syscalls", action="store_true")
    args = parser.parse_args()
    builds = {"this build": None, "baseline": args.baseline}
    times = {name: [] for name in builds}
    nodes = {}
    for module_dir in builds.values():
        open_once(args.root, module_dir)  # warm the page cache and the module
    for _ in range(args.repeat):
        for name, module_dir in builds.items():
            seconds, count = open_once(args.root, module_dir)
            times[name].append(seconds)
            nodes[name] = count
    assert nodes["this build"] == nodes["baseline"], nodes
    print(f"nodes: {nodes['this build']}, {args.repeat} runs each, alternating")
    for name, runs in times.items():
        print(f"{name}: median {statistics.median(runs):.3f} s, min {min(runs):.3f} s")
    ratio = statistics.median(times["this build"]) / statistics.median(times["baseline"])
    print(f"ratio this build / baseline (medians): {ratio:.3f}")
    if args.syscalls:
        for name, module_dir in builds.items():
            opened = syscalls([OPEN, args.root], module_dir)
            imported = syscalls([IMPORT_ONLY], module_dir)
            print(f"{name}: {opened - imported} system calls to open the root")


if __name__ == "__main__":
    main()
