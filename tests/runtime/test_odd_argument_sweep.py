"""Every method of every class, called with odd arguments, answers with a
Python exception or a result: never a crash, a hang or a runaway allocation.

The calls are made by odd_calls.py in child interpreters (a time bound per
call, a memory limit per child), one group of classes per test, the classes
of a group split over children that run side by side. A call that kills its
child, outlives its time bound or raises MemoryError or SystemError fails
the test with the call written out; the next child goes on after it.
"""

import concurrent.futures
import os
import pathlib
import re
import resource
import select
import signal
import subprocess
import sys
import time

import pytest

HERE = pathlib.Path(__file__).resolve().parent
CORE = HERE.parent.parent / "core"
CHILD = HERE / "odd_calls.py"

CALL_SECONDS = 15         # one call
START_SECONDS = 60        # a child's start-up, up to its first call
MEMORY_LIMIT = 3 << 30    # address space of a child
METHODS_PER_CHILD = 250   # how the classes of a group are split over children
WORKERS = max(2, min(4, len(os.sched_getaffinity(0))))


def class_folders():
    """{top-level class name: folder under core/ of the .sip declaring it}."""
    found = {}
    for sip_file in sorted(CORE.rglob("*.sip")):
        folder = sip_file.parent.relative_to(CORE).as_posix()
        for m in re.finditer(r"^(?:class|struct|namespace)\s+(\w+)", sip_file.read_text(errors="replace"), re.M):
            found.setdefault(m.group(1), folder)
    return found


def groups():
    """{group name: [chunks of top-level class names]}; a group is the folder
    of the classes' declarations."""
    sys.path.insert(0, str(HERE))
    try:
        import odd_calls
    finally:
        sys.path.remove(str(HERE))
    import orvo._core as core

    folders = class_folders()
    weights, by_folder = {}, {}
    for cls in odd_calls.module_classes():
        top = cls.__qualname__.split(".")[0]
        weights[top] = weights.get(top, 0) + len(odd_calls.own_methods(cls)) + 1
    for top in sorted(weights):
        by_folder.setdefault(folders.get(top, "undeclared"), []).append(top)
    functions = sorted(n for n in vars(core) if callable(getattr(core, n)) and not isinstance(getattr(core, n), type)
                       and not n.startswith("_"))
    by_folder.setdefault("runtime", []).extend(functions)
    result = {}
    for folder, names in by_folder.items():
        chunks, current, weight = [], [], 0
        for name in names:
            if current and weight + weights.get(name, 1) > METHODS_PER_CHILD:
                chunks.append(current)
                current, weight = [], 0
            current.append(name)
            weight += weights.get(name, 1)
        chunks.append(current)
        result[folder] = chunks
    return result


GROUPS = groups()


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run_chunk(names, workdir):
    """Runs the calls of the classes `names` in children until all are made;
    returns the failures, one text each."""
    workdir.mkdir(mode=0o700, parents=True, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=str(workdir),
               XDG_DATA_HOME=str(workdir / "data"), XDG_CONFIG_HOME=str(workdir / "config"),
               XDG_RUNTIME_DIR=str(workdir), PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    failures, start, skip = [], 0, [""]
    while True:
        with open(workdir / "stderr.txt", "w+") as err:
            child = subprocess.Popen([sys.executable, str(CHILD), str(start), ",".join(skip)] + names, cwd=workdir, env=env,
                                     stdout=subprocess.PIPE, stderr=err, preexec_fn=limit_child)
            current, deadline, ended, pending = None, time.monotonic() + START_SECONDS, False, b""
            while not ended:
                if b"\n" not in pending:
                    ready, _, _ = select.select([child.stdout], [], [], max(0.0, deadline - time.monotonic()))
                    if not ready:
                        child.kill()
                        child.wait()
                        failures.append("hung (over %d s): %s" % (CALL_SECONDS, current and current[1]))
                        if current is None:
                            return failures
                        break
                    data = os.read(child.stdout.fileno(), 1 << 16)
                    pending += data
                    if data:
                        continue
                if not pending:
                    child.wait()
                    err.seek(0)
                    tail = " | ".join(err.read().strip().splitlines()[-3:])
                    if current is None:
                        failures.append("the child failed before its first call (%s): %s" % (child.returncode, tail))
                        return failures
                    code = child.returncode
                    how = "killed by %s" % signal.Signals(-code).name if code < 0 else "exited with %d" % code
                    failures.append("%s: %s [stderr: %s]" % (how, current[1], tail[-300:]))
                    break
                raw, _, pending = pending.partition(b"\n")
                line = raw.decode("utf-8", "replace")
                kind, _, rest = line.partition(" ")
                if kind == "S":
                    number, _, call = rest.partition(" ")
                    current = (int(number), "making the arguments of " + call, call)
                    deadline = time.monotonic() + CALL_SECONDS
                elif kind == "T":
                    current = (current[0], rest, current[2])
                elif kind == "F":
                    failures.append("%s: %s" % (rest, current[1]))
                elif kind == "E":
                    ended = True
            child.stdout.close()
            if ended:
                if child.wait() != 0:
                    failures.append("the child ended with status %d after its last call, %s"
                                    % (child.returncode, current and current[1]))
                return failures
            start = current[0] + 1
            skip.append(current[2])


@pytest.mark.parametrize("group", sorted(GROUPS))
def test_odd_arguments_never_crash(group, tmp_path):
    chunks = GROUPS[group]
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        results = list(pool.map(lambda ic: run_chunk(ic[1], tmp_path / ("child%d" % ic[0])), enumerate(chunks)))
    failures = [f for chunk in results for f in chunk]
    assert not failures, "%d calls failed:\n%s" % (len(failures), "\n".join(failures))
