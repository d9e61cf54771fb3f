"""Whether a program of a person test crashed, and a screen reader's walk of the whole tree beside the test.

A crash is any of: a program started by the session that ended on a fatal signal (before the session ended or
while it ended it), a sanitizer report of any program run with the session's environment, a core file left where
the kernel writes them, or a line of the kernel's log about a fault of one of the session's processes.
"""

import glob
import json
import os
import re
import signal
import subprocess
import sys
import time

FATAL_SIGNALS = {signal.SIGSEGV, signal.SIGBUS, signal.SIGILL, signal.SIGFPE, signal.SIGABRT, signal.SIGTRAP,
                 signal.SIGSYS}
KERNEL_FAULT = re.compile(r"\S+\[(\d+)\].*(segfault|general protection|trap|invalid opcode)")
WALKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tree_walker.py")


def kernel_log():
    """The kernel's log lines, or None when this machine does not let us read it."""
    try:
        read = subprocess.run(["dmesg"], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return read.stdout.splitlines() if read.returncode == 0 else None


def core_folder_and_pattern():
    """Where a crash of a process with this working folder leaves its core, when the kernel writes plain files."""
    try:
        with open("/proc/sys/kernel/core_pattern", encoding="utf-8") as file:
            pattern = file.read().strip()
    except OSError:
        return None
    if pattern.startswith("|"):
        return None
    return os.path.dirname(pattern) or os.getcwd(), os.path.basename(pattern).split("%")[0] or "core"


class CrashWatch:
    def __init__(self, work, env):
        self.folder = os.path.join(work, "crash-watch")
        os.makedirs(self.folder, exist_ok=True)
        self.started = time.time()
        log = kernel_log()
        self.kernel_mark = len(log) if log is not None else None
        cores = core_folder_and_pattern()
        self.cores_before = set(glob.glob(os.path.join(cores[0], cores[1] + "*"))) if cores else set()
        # A sanitizer's report goes to a file of its own, whichever process of the session it came from.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            options = env.get(name, "")
            env[name] = (options + ":" if options else "") + "log_path=" + os.path.join(self.folder, "sanitizer")
        self.walker = None
        self.stats_path = os.path.join(self.folder, "walker.json")

    def start_walker(self, session):
        """The tree walker beside the test, reading every 50 ms (VORLEN_TREE_WALK_MS) or, after a longer walk, a
        rest three times as long (VORLEN_TREE_WALK_REST); VORLEN_TREE_WALKER=0 leaves it out."""
        if os.environ.get("VORLEN_TREE_WALKER", "1") == "0":
            return
        interval = os.environ.get("VORLEN_TREE_WALK_MS", "50")
        self.walker = session.start([sys.executable, WALKER, self.stats_path, interval],
                                    stderr=open(os.path.join(self.folder, "walker.log"), "w"))

    def walker_stats(self):
        try:
            with open(self.stats_path, encoding="utf-8") as file:
                return json.load(file)
        except (OSError, ValueError):
            return None

    def crashes(self, processes, ended_by_session):
        """What crashed, in words; `ended_by_session` are the processes still running when the session ended."""
        found = []
        pids = {process.pid for process in processes}
        stats = self.walker_stats()
        if stats:
            pids.update(stats.get("pids", []))
        for process in processes:
            if process is self.walker:
                continue
            status = process.returncode
            if status is not None and status < 0 and -status in FATAL_SIGNALS:
                when = "when the session ended it" if process in ended_by_session else "during the test"
                found.append("%s (pid %d) ended on %s %s" % (os.path.basename(str(process.args[0])), process.pid,
                                                            signal.Signals(-status).name, when))
        for report in sorted(glob.glob(os.path.join(self.folder, "sanitizer*"))):
            with open(report, encoding="utf-8", errors="replace") as file:
                found.append("a sanitizer report (%s):\n%s" % (report, file.read()))
        cores = core_folder_and_pattern()
        if cores:
            for core in sorted(set(glob.glob(os.path.join(cores[0], cores[1] + "*"))) - self.cores_before):
                if os.path.isfile(core) and os.path.getmtime(core) >= self.started:
                    found.append("a core file: " + core)
        log = kernel_log()
        if log is not None and self.kernel_mark is not None:
            for line in log[self.kernel_mark:]:
                match = KERNEL_FAULT.search(line)
                if match and int(match.group(1)) in pids:
                    found.append("the kernel's log: " + line.strip())
        return found

    def summary(self):
        stats = self.walker_stats()
        if self.walker is None:
            return "tree walker: left out"
        if not stats:
            return "tree walker: no walk recorded"
        return ("tree walker: %d walks, %d nodes read (at most %d in a walk), %d questions unanswered, longest walk "
                "%d ms; windows read: %s" % (stats["walks"], stats["nodes"], stats.get("largest_walk", 0),
                                             stats["errors"], stats["longest_walk_ms"],
                                             ", ".join(stats.get("windows", []))))
