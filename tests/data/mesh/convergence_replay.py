"""Replays the steady-state tests on a scripted series with numpy.

Reads a JSON case, writes the 1-based store index at which the run may
first stop (0 when it never does)."""
import json
import sys

import numpy as np


def replay(c):
    a = np.array(c["a"], dtype=float)
    b = np.array(c["b"], dtype=float)
    steps = np.arange(1, c["steps"] + 1)
    # Column 0 is the rings' initial entry (value 0).
    v = np.zeros((a.size, steps.size + 1))
    v[:, 1:] = a[:, None] + b[:, None] * c["ratio"] ** steps[None, :]
    times = steps * c["dt"]
    has_local, has_global = c["local"], c["global"]
    period, tol = c["period"], np.array(c["tolerances"], dtype=float)
    means = np.zeros((a.size, 1))
    node_ok = np.zeros(a.size, dtype=bool)
    local_ok = False
    stored = 0
    next_check = c["interval"]
    global_ok = False
    for k, t in zip(steps, times):
        if has_local:
            stored += 1
        if has_global and (not has_local or local_ok):
            if t > next_check:
                m = np.abs(v[:, k] - v[:, k - 1]).sum() / c["mesh_nodes"]
                if c["global_tolerance"] > m:
                    global_ok = True
                if global_ok:
                    return int(k)
            continue
        if not has_local or stored != period:
            continue
        window = v[:, k - period + 1 : k + 1].mean(axis=1)
        newest = means[:, -1]
        new = np.where(node_ok, newest, window)
        change = np.abs(new - newest)
        means = np.hstack([means, new[:, None]])
        tested = ~node_ok
        if means.shape[1] >= 3:
            node_ok = node_ok | (tested & (tol > change))
        local_ok = bool(node_ok.all())
        stored = 0
        if has_global:
            if local_ok:
                next_check = t + c["interval"]
            continue
        if local_ok:
            return int(k)
    return 0


with open(sys.argv[1]) as f:
    cases = json.load(f)
with open(sys.argv[2], "w") as out:
    for case in cases:
        out.write(f"{replay(case)}\n")
