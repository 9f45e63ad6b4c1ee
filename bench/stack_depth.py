#!/usr/bin/env python3
"""Prints the viewer's deepest stack use from the call graph g++ writes for the DOS build.

bench/stack_depth.py [BUILD_DIR]     (default: build)

Every function's frame (from -fcallgraph-info=su, return address included) summed along the
deepest call path from ViewerMain. An indirect call (a display record's probe or bank function)
is counted as the deepest function that no code calls directly, which is what a record holds. A timer tick during the
timed wait adds its entry's saved registers and TimerTick's own depth on top of the wait's.
Not counted: the entry code's few bytes, and what the BIOS and DOS push on the viewer's stack
during their calls."""
import pathlib
import re
import sys

GAP = 512
# The tick's interrupt frame (6), pushal (32), four segment registers (8), ESP (4), the pushed
# high half of the return address (2) and the near call's return (2): timer_tick.S.
TICK_ENTRY_BYTES = 54
build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
frames, edges = {}, {}
for ci in (build / "viewer/viewer_stub.dos").glob("*.ci"):
    text = ci.read_text()
    for title, label in re.findall(r'node: \{ title: "([^"]+)" label: "([^"]*)"', text):
        size = re.search(r"\\n(\d+) bytes \(", label)
        if size:
            frames[title] = int(size.group(1))
    for source, target in re.findall(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"', text):
        edges.setdefault(source, set()).add(target)
# The assembly row walk (platform/dos/row_walk.S), which g++ does not see: its far return
# address (4), four saved registers (16), and inside, a near call (2) to the bank step, which
# saves three registers and two segment registers (16) before it calls into C++.
WALK = "WalkRows"
frames[WALK] = 38
edges.setdefault(WALK, set()).update({"_Z7SetBankt", "NextBank"})
called = set().union(*edges.values())
indirect = [f for f in frames if f not in called and f != "ViewerMain"]
if "ViewerMain" not in frames:
    sys.exit(f"no call graph in {build}/viewer/viewer_stub.dos (build the stub first)")


def deepest(name, path):
    if name == "__indirect_call":
        options = [deepest(f, path) for f in indirect if f not in path]
        return max(options, key=lambda d: d[0], default=(0, []))
    best = (0, [])
    # The viewer does not recurse; a cycle can only come from the guess at indirect calls.
    for callee in edges.get(name, set()) - set(path):
        best = max(best, deepest(callee, path + [name]), key=lambda d: d[0])
    return frames.get(name, 0) + best[0], [name] + best[1]


def reaching(target, name, path):
    """The deepest frames above `target` on any path from `name` to it, or None."""
    if name == target:
        return 0, [name]
    best = None
    for callee in edges.get(name, set()) - set(path) - {"__indirect_call"}:
        below = reaching(target, callee, path + [name])
        if below and (best is None or below[0] > best[0]):
            best = below
    return best and (frames.get(name, 0) + best[0], [name] + best[1])


depth, chain = deepest("ViewerMain", [])
wait = reaching("_Z9TimedWaitv", "ViewerMain", [])
if wait and "_Z9TimerTickv" in frames:
    tick_depth, tick_chain = deepest("_Z9TimerTickv", [])
    in_wait = wait[0] + frames["_Z9TimedWaitv"] + TICK_ENTRY_BYTES + tick_depth
    print(f"during the timed wait with a tick: {in_wait} bytes")
    if in_wait > depth:
        depth, chain = in_wait, wait[1] + ["(tick)"] + tick_chain
print(f"viewer stack: {depth} of {GAP} bytes at most, by {' -> '.join(chain)}")
