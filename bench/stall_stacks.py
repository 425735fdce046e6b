#!/usr/bin/env python3
"""Names the window thread's stacks that bench/stall_stacks.c wrote (see there).

    gcc -O2 -shared -fPIC -o /tmp/stall_stacks.so bench/stall_stacks.c -ldl -lpthread
    QS_STALL_MS=16 LD_PRELOAD=/tmp/stall_stacks.so build/bench/app/bench_app_UserData_bench 2> stalls.txt
    bench/stall_stacks.py stalls.txt            # each stall: its length and its stacks' frames
    bench/stall_stacks.py --count stalls.txt    # the frames most often seen across all stalls
    bench/stall_stacks.py --only=SyncExchange stalls.txt   # the stacks with a frame that names it

Frames are named with addr2line (function and line); frames of the C library and the signal
handler are left out.
"""
import collections
import re
import subprocess
import sys

LINE = re.compile(r"^stall (\d+) at (\d+) ms:(.*)$")


def main():
    args = sys.argv[1:]
    count = "--count" in args
    only = [a.split("=", 1)[1] for a in args if a.startswith("--only=")]
    args = [a for a in args if a != "--count" and not a.startswith("--only=")]
    samples = []
    with open(args[0] if args else "/dev/stdin", errors="replace") as f:
        for line in f:
            m = LINE.match(line.strip())
            if m:
                frames = [tuple(fr.rsplit("+", 1)) for fr in m.group(3).split()]
                samples.append((int(m.group(1)), int(m.group(2)), frames))
    wanted = collections.defaultdict(set)
    for _, _, frames in samples:
        for module, offset in frames:
            if module != "?":
                wanted[module].add(offset)
    names = {}
    for module, offsets in wanted.items():
        offsets = sorted(offsets)
        out = subprocess.run(["addr2line", "-f", "-C", "-e", module] + offsets,
                             capture_output=True, text=True).stdout.splitlines()
        for i, offset in enumerate(offsets):
            fn = out[2 * i] if 2 * i < len(out) else "?"
            where = out[2 * i + 1].rsplit("/", 1)[-1] if 2 * i + 1 < len(out) else "?"
            names[(module, offset)] = f"{fn[:110]} ({where})"
    skip = ("libc.so", "stall_stacks", "linux-vdso")

    def named(frames):
        return [names.get(fr, "+".join(fr)) for fr in frames
                if not any(s in fr[0] or s in names.get(fr, "") for s in skip)]

    if only:
        samples = [s for s in samples if any(o in name for o in only for name in named(s[2]))]
    if count:
        seen = collections.Counter()
        for _, _, frames in samples:
            for name in set(named(frames)):
                seen[name] += 1
        for name, n in seen.most_common(60):
            print(f"{n:6d}  {name}")
        return
    by_stall = collections.defaultdict(list)
    for stall, ms, frames in samples:
        by_stall[stall].append((ms, frames))
    for stall, taken in sorted(by_stall.items()):
        print(f"== stall {stall}: at least {max(ms for ms, _ in taken)} ms, {len(taken)} stacks")
        last = None
        for ms, frames in taken:
            stack = named(frames)[:18]
            if stack != last:
                print(f"  at {ms} ms:")
                for name in stack:
                    print(f"    {name}")
            last = stack


if __name__ == "__main__":
    main()
