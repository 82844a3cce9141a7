#!/usr/bin/python3
"""Writes the results fixtures of this folder with struct alone, from the
file formats, so that the readers are checked against bytes the library did
not write.

three_by_two: one block of 3 x 2 cells, precision 4, records of 1000 bytes,
two steps. Step 1 (time 0.5) stores cells (1,1), (3,1), (2,2) with depths
0.5, 0.25, 1.0, qx 1, 2, 3 and qy -1, -2, -3; step 2 (time 1.5) stores none.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
HW, SHW, BW, RECL = 598, 56, 50, 1000


class Image:
    def __init__(self):
        self.data = bytearray()

    def put(self, offset, fmt, *values):
        raw = struct.pack("<" + fmt, *values)
        if not raw:
            return
        end = offset + len(raw)
        if len(self.data) < end:
            self.data.extend(b"\0" * (end - len(self.data)))
        self.data[offset:end] = raw


def ceil_div(a, b):
    return -(-a // b)


def three_by_two():
    nbx, nby = 3, 2
    steps = [
        dict(time=0.5, rows=[1, 3, 2], pointers=[1, 3, 4],
             h=[0.5, 0.25, 1.0], qx=[1.0, 2.0, 3.0], qy=[-1.0, -2.0, -3.0]),
        dict(time=1.5, rows=[], pointers=[1, 1, 1], h=[], qx=[], qy=[]),
    ]
    head, rcsr = Image(), Image()
    fields = {ext: Image() for ext in ("RH", "RUH", "RVH")}
    head.put(0, "iiiii", HW, SHW, 0, 1, BW)
    head.put(20, "ddi", 0.0, 0.0, 4)
    wps = SHW + BW
    index_record = field_record = 1
    for n, s in enumerate(steps):
        v = len(s["rows"])
        start = 4 * (HW + n * wps)
        head.put(start, "id", n + 1, s["time"])
        r = index_record
        rcsr.put((r - 1) * RECL, "%di" % v, *s["rows"])
        r2 = r + ceil_div(4 * v, RECL)
        rcsr.put((r2 - 1) * RECL, "%di" % (nby + 1), *s["pointers"])
        index_record = r2 + ceil_div(4 * (nby + 1), RECL)
        for ext, key in (("RH", "h"), ("RUH", "qx"), ("RVH", "qy")):
            fields[ext].put((field_record - 1) * RECL, "%df" % v, *s[key])
        head.put(start + 4 * SHW, "iiiiiii", field_record, RECL, r, RECL, v, nbx, nby)
        head.put(start + 4 * SHW + 28, "ffffii", 1.0, 1.0, 0.0, 0.0, 1, 1)
        field_record += ceil_div(4 * v, RECL)
    stem = os.path.join(HERE, "three_by_two")
    for ext, image in [("HEAD", head), ("RCSR", rcsr)] + list(fields.items()):
        with open(stem + "." + ext, "wb") as f:
            f.write(image.data)


if __name__ == "__main__":
    three_by_two()
