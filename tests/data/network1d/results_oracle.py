"""Reads a 1-D results set with numpy and prints what it holds.

Usage: results_oracle.py <stem> <out>

<stem>.RB: one little-endian float32 per cell. <stem>.HEAD: int32 N, N x 3
float32 node values (column-major), then per step an int32 step number and
a float32 time. <stem>.RA, .RH, .RQ, .RS: N float32 per step.

Writes "cells N steps S", the bed line, then per step "step NUMBER TIME"
and one line per value file, every float as repr(float(x)) so that it reads
back as the same float32.
"""
import sys

import numpy as np


def main():
    stem, out = sys.argv[1], sys.argv[2]
    bed = np.fromfile(stem + ".RB", dtype="<f4")
    head = open(stem + ".HEAD", "rb").read()
    n = int(np.frombuffer(head, dtype="<i4", count=1)[0])
    rest = head[4 + 12 * n:]
    if len(rest) % 8:
        raise SystemExit("step records are not whole")
    steps = len(rest) // 8
    record = np.dtype([("step", "<i4"), ("time", "<f4")])
    times = np.frombuffer(rest, dtype=record, count=steps)
    columns = {}
    for ext in (".RA", ".RH", ".RQ", ".RS"):
        values = np.fromfile(stem + ext, dtype="<f4")
        if values.size != steps * n:
            raise SystemExit(ext + ": %d floats for %d steps of %d" % (values.size, steps, n))
        columns[ext] = values.reshape(steps, n)
    text = lambda a: " ".join(repr(float(x)) for x in a)
    with open(out, "w") as f:
        f.write("cells %d steps %d\n" % (n, steps))
        f.write("bed %s\n" % text(bed))
        for s in range(steps):
            f.write("step %d %r\n" % (times["step"][s], float(times["time"][s])))
            for ext in (".RA", ".RH", ".RQ", ".RS"):
                f.write("%s %s\n" % (ext, text(columns[ext][s])))


if __name__ == "__main__":
    main()
