#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""One C++ run-time in the process, whatever module is loaded.

The programs carry libstdc++ themselves (cmake/cxx_runtime.cmake); the
modules, and the libraries they load (FFmpeg's C++ codecs among them), name
libstdc++.so.6. Exceptions, typeinfo and std::string cross between a module
and the program (a front-end that cannot start throws std::runtime_error,
an encoder whose file cannot be written too), so every reference to the
run-time must bind to one copy. The loader says where each symbol is bound
(LD_DEBUG=bindings): a name of the run-time (one that libstdc++.so.6
exports) that the program defines must be bound to the program, from every
file, or two copies of it are in use. (Template code that a library makes
for itself, std::vector<std::string>'s say, is no part of the run-time.)

    cxx_runtime_test.py NM BIN_DIR PROGRAM..."""
import os, re, subprocess, sys, tempfile

BINDING = re.compile(r"binding file (\S+) \[\d+\] to (\S+) \[\d+\]: normal symbol `([^']+)'")
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def global_definitions(nm, program):
    """The names the program defines as global symbols (its symbol table, or
    its dynamic one when stripped)."""
    names = set()
    for table in ([], ["-D"]):
        out = subprocess.run([nm, "--defined-only"] + table + [program], capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1].isupper():
                names.add(parts[2].split("@")[0])
    return names


def runtime_names(nm, modules):
    """The names the shared libstdc++ exports: found through a module's
    libraries."""
    for module in sorted(os.listdir(modules)):
        out = subprocess.run(["ldd", os.path.join(modules, module)], capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if parts and parts[0].startswith("libstdc++.so") and len(parts) > 2 and parts[1] == "=>":
                defined = subprocess.run([nm, "-D", "--defined-only", parts[2]], capture_output=True, text=True).stdout
                return {l.split()[2].split("@")[0] for l in defined.splitlines() if len(l.split()) == 3}
    sys.exit("no module in %s names libstdc++" % modules)


def run_bound(program, args, folder, name, env_extra=None, stdin=None):
    """Runs the program with the loader's bindings logged; returns the exit
    status, its standard error and the bindings (file, target, symbol)."""
    log = os.path.join(folder, name)
    env = dict(os.environ, LD_DEBUG="bindings", LD_DEBUG_OUTPUT=log)
    # Under the sanitizers, SDL's system libraries hold memory to the end.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    env.pop("WAYLAND_DISPLAY", None)
    env.update(env_extra or {})
    with open(os.devnull, "rb") as devnull:
        r = subprocess.run([program] + args, env=env, stdin=stdin or devnull, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, timeout=120)
    bindings = []
    for f in os.listdir(folder):
        if f.startswith(name + "."):
            with open(os.path.join(folder, f), errors="replace") as text:
                bindings += BINDING.findall(text.read())
            os.remove(os.path.join(folder, f))
    return r.returncode, r.stderr, bindings


def check_one_runtime(what, program, defined, bindings, module, thrown):
    real = os.path.realpath(program)
    same = lambda path: os.path.realpath(path) == real
    elsewhere = [(f, t, s) for f, t, s in bindings if s in defined and not same(t)]
    for f, t, s in elsewhere[:5]:
        fail("%s: %s binds %s to %s, but the program has its own" % (what, f, s, t))
    if elsewhere:
        fail("%s: %d symbols of the program bound elsewhere" % (what, len(elsewhere)))
    # The check sees the module: the loader bound the module's references.
    from_module = [b for b in bindings if os.path.basename(b[0]) == module]
    if not from_module:
        fail("%s: no binding of %s was logged (was it loaded?)" % (what, module))
    # Where the program carries the run-time, the exception was thrown
    # through the program's copy.
    if thrown and "__cxa_throw" in defined and not any(s == "__cxa_throw" and same(t) for _, t, s in from_module):
        fail("%s: %s threw, but not through the program's __cxa_throw" % (what, module))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    nm, bin_dir, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    modules = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "lib", "cga-programs")
    runtime = runtime_names(nm, modules)
    with tempfile.TemporaryDirectory() as folder:
        full_gif = os.path.join(folder, "full.gif")
        full_mkv = os.path.join(folder, "full.mkv")
        os.symlink("/dev/full", full_gif)
        os.symlink("/dev/full", full_mkv)
        for name in programs:
            program = os.path.join(bin_dir, name)
            defined = global_definitions(nm, program) & runtime
            # (module, arguments, status, the one line it must say or None,
            #  environment, whether the module throws)
            cases = []
            if os.path.exists(os.path.join(modules, "window.so")):
                # No display: the window module throws std::runtime_error.
                cases.append(("window.so", ["--frontend", "window"], 2, name + ": cannot open a window: ",
                              {"DISPLAY": ":1023"}, True))
            if os.path.exists(os.path.join(modules, "terminal.so")):
                cases.append(("terminal.so", ["--frontend", "terminal"], 2,
                              name + ": the terminal front-end needs a terminal on stdin and stdout", {}, True))
            if name == programs[0]:
                shot = os.path.join(folder, "shot.png")
                cases.append(("cga-png.so", ["--frontend", "headless", "--run-for", "0.2", "--screenshot", shot], 3,
                              None, {}, False))
                # A full disk: the encoders throw std::runtime_error naming
                # the file and errno's words.
                cases.append(("cga-record-gif.so", ["--frontend", "headless", "--run-for", "0.5", "--record", full_gif],
                              1, name + ": cannot write " + full_gif + ": No space left on device", {}, True))
                if os.path.exists(os.path.join(modules, "cga-record-video.so")):
                    cases.append(("cga-record-video.so",
                                  ["--frontend", "headless", "--run-for", "0.5", "--record", full_mkv], 1,
                                  name + ": cannot write " + full_mkv, {}, True))
            for module, args, status, line, env, thrown in cases:
                what = "%s %s" % (name, " ".join(args))
                got, err, bindings = run_bound(program, args, folder, "log", env)
                if got != status:
                    fail("%s: status %d, not %d: %s" % (what, got, status, err))
                if line is not None and (not err.startswith(line) or err.count("\n") != 1):
                    fail("%s: said %r, not one line starting %r" % (what, err, line))
                check_one_runtime(what, program, defined, bindings, module, thrown)
    if failures:
        sys.exit("%d failures" % len(failures))
    print("one C++ run-time in every case")


if __name__ == "__main__":
    main()
