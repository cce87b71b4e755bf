#!/usr/bin/env python3
"""Samples the CPU time of a start's processes every few milliseconds until it is ended.

    cpu_sampler.py OUT

Writes one line per sample to OUT: the milliseconds since the sampler started, then the CPU time
(user + system, ms) so far of the web process (WebKitWebProcess) and of the UI process (the web
process's parent), each 0 before the web process exists. One start is watched at a time, so the web process found is the start's own.
The times are the kernel's per-process totals, which keep what ended threads spent."""
import os
import sys
import time

TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def cpu_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # After the name: state is fields[0]; utime and stime are the 14th and 15th of stat.
        return (int(fields[11]) + int(fields[12])) * TICK_MS, int(fields[1])
    except (OSError, IndexError, ValueError):
        return None


def started(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return -1


def main():
    out = open(sys.argv[1], "w", buffering=1)
    start = time.monotonic()
    # A web process of an earlier start may still be ending: only one started after the sampler
    # is this start's.
    since = started(os.getpid())
    web = ui = None
    while True:
        if web is None or cpu_of(web) is None:
            web = None
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open(f"/proc/{entry}/comm") as f:
                        name = f.read().strip()
                except OSError:
                    continue
                if name == "WebKitWebProces" and started(entry) >= since:
                    web = int(entry)
                    got = cpu_of(web)
                    ui = got[1] if got else None
                    break
        w = cpu_of(web) if web else None
        u = cpu_of(ui) if ui else None
        out.write(f"{(time.monotonic() - start) * 1000:.0f} {w[0] if w else 0:.0f} {u[0] if u else 0:.0f}\n")
        time.sleep(0.005)


if __name__ == "__main__":
    main()
