#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Start-up, exec to exit, of programs against /bin/true: the commands run
in turn, one round after another (so that a change in the machine's load
falls on all of them alike), each pinned to one core with taskset, its
output to /dev/null.

    bench/start_up.py [--rounds N] [--core C] NAME=BIN_DIR...

Each BIN_DIR's tumbrix runs `--frontend headless --run-for 0.000001`: the
shortest run there is (the screen printed at its end). Prints, for
/bin/true and each build, the median and the fastest run, and the
median's distance from /bin/true's."""
import os, statistics, sys, time


def spawn_time(argv):
    """Wall time from posix_spawn to the child's exit, in ms."""
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
                                           (os.POSIX_SPAWN_DUP2, devnull, 2)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter_ns() - start
    finally:
        os.close(devnull)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) not in (0, 3):
        sys.exit("%s: ended with status %d" % (" ".join(argv), status))
    return elapsed / 1e6


def main():
    args = sys.argv[1:]
    rounds, core = 400, None
    while args and args[0].startswith("--"):
        if args[0] == "--rounds":
            rounds = int(args[1])
        elif args[0] == "--core":
            core = int(args[1])
        else:
            sys.exit(__doc__)
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    if core is None:
        core = sorted(os.sched_getaffinity(0))[-1]
    # The child inherits the core: this process is pinned to it.
    os.sched_setaffinity(0, {core})
    commands = [("/bin/true", ["/bin/true"])]
    for arg in args:
        name, _, folder = arg.partition("=")
        program = os.path.abspath(os.path.join(folder, "tumbrix"))
        commands.append((name, [program, "--frontend", "headless", "--run-for", "0.000001"]))
    times = {name: [] for name, _ in commands}
    for _ in range(20):  # warm the page cache and the core
        for name, argv in commands:
            spawn_time(argv)
    for _ in range(rounds):
        for name, argv in commands:
            times[name].append(spawn_time(argv))
    base = statistics.median(times["/bin/true"])
    print("pinned to core %d, %d rounds, load average %s" % (core, rounds, os.getloadavg()[0]))
    print("%-12s %10s %10s %14s" % ("", "median ms", "fastest", "over true ms"))
    for name, _ in commands:
        median = statistics.median(times[name])
        print("%-12s %10.3f %10.3f %14.3f" % (name, median, min(times[name]), median - base))


if __name__ == "__main__":
    main()
