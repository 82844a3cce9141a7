#!/usr/bin/python3
"""Writes the seeds of the targets whose input is more than one file: a byte
that chooses kind and form, then the files. Run from anywhere; the seeds go
beside this script."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text_header(code, nbx, nby, extra=""):
    return (f"NbX :     {nbx}\nNbY :     {nby}\nOrigX :     10.000000\nOrigY :     20.000000\n"
            f"dX :      1.0000000000\ndY :      2.0000000000\nTypeEnregistrement : {code}\n"
            f"TranslX :  100.00000000\nTranslY :  200.00000000\n{extra}")


def blocks(n):
    text = f"NbBlocs :     {n}\n"
    for k in range(n):
        text += (f"NbX :     2\nNbY :     {k + 1}\nOrigX :     {k}.000000\nOrigY :     0.000000\n"
                 "dX :      0.5000000000\ndY :      0.5000000000\n")
    return text


Z = "NbZ :     2\nOrigZ :      0.000000\ndZ :      1.0000000000\nTranslZ :    0.00000000\n"
ESRI = ("ncols 3\nnrows 2\nxllcorner 0.5\nyllcorner 0.25\ncellsize 1.5\nnodata_value -999\n"
        "byteorder LSBFIRST\nnbits 32\npixeltype float\n")
ASC = "ncols 3\nnrows 2\nxllcorner 0.5\nyllcorner 0.25\ncellsize 1.5\n1 2 3\n4 5 6\n"

# kind numbers (fuzz/arrays_kinds.hpp): 0 real, 1 double, 2 integer,
# 3 integer8, 4 logical, 5 real 3-D, 6 real blocks, 7 integer blocks,
# 8 symmetric.
headers = {
    "real": (0, text_header(1, 3, 2)),
    "integer": (2, text_header(6, 3, 2)),
    "real_3d": (5, text_header(7, 3, 2, Z)),
    "real_blocks": (6, text_header(3, 4, 2, blocks(2))),
    "integer_blocks": (7, text_header(9, 4, 2, blocks(2))),
    "esri": (0x10, ESRI),
    "ascii_grid": (0x20, ASC),
}
for name, (selector, text) in headers.items():
    with open(os.path.join(HERE, "arrays_header", name), "wb") as f:
        f.write(bytes([selector]) + text.encode())


def data_seed(name, selector, header, values):
    h = header.encode()
    with open(os.path.join(HERE, "arrays_data", name), "wb") as f:
        f.write(bytes([selector]) + struct.pack("<H", len(h)) + h + values)


six = list(range(1, 7))
data_seed("real", 0, text_header(1, 3, 2), struct.pack("<6f", *six))
data_seed("double", 1, text_header(2, 3, 2), struct.pack("<6d", *six))
data_seed("integer", 2, text_header(6, 3, 2), struct.pack("<6i", *six))
data_seed("integer8", 3, text_header(8, 3, 2), struct.pack("<6q", *six))
data_seed("logical", 4, text_header(4, 3, 2), struct.pack("<6i", 0, 1, 1, 0, 0, 1))
data_seed("real_3d", 5, text_header(7, 3, 2, Z), struct.pack("<12f", *range(12)))
data_seed("real_blocks", 6, text_header(3, 4, 2, blocks(2)), struct.pack("<6f", *six))
data_seed("integer_blocks", 7, text_header(9, 4, 2, blocks(2)), struct.pack("<6i", *six))
data_seed("symmetric", 8, text_header(8, 3, 3), struct.pack("<6d", *six))
data_seed("text_rows", 0, text_header(0, 3, 2), b"1 2 3\n4 5 6\n")
data_seed("float_grid", 0x10, ESRI, struct.pack("<6f", *six))
data_seed("ascii_grid", 0x20, "", ASC.encode())
data_seed("window", 0x30, text_header(1, 3, 2), struct.pack("<6f", *six))
data_seed("window_float_grid", 0x30 | 0, text_header(1, 4, 4), struct.pack("<16f", *range(16)))

# 2-D results: the byte names the file of the set that follows it.
ROOT = os.path.dirname(os.path.dirname(HERE))
for i, ext in enumerate(["HEAD", "RCSR", "RH", "RUH", "RVH"]):
    with open(os.path.join(ROOT, "tests", "data", "results", "three_by_two." + ext), "rb") as f:
        content = f.read()
    with open(os.path.join(HERE, "results_set", ext.lower()), "wb") as f:
        f.write(bytes([i]) + content)

# A restart on a 2-D results set: the byte names the file of the set that
# follows it (a set of two steps of the target's model).
os.makedirs(os.path.join(HERE, "model2d_restart_fuzz"), exist_ok=True)
for i, ext in enumerate(["HEAD", "RCSR", "RH", "RUH", "RVH"]):
    with open(os.path.join(ROOT, "tests", "data", "model2d", "restart", "bloc1." + ext), "rb") as f:
        content = f.read()
    with open(os.path.join(HERE, "model2d_restart_fuzz", ext.lower()), "wb") as f:
        f.write(bytes([i]) + content)

# 1-D results: the lengths of the header, ".RA" and ".RH", then those files
# and ".RQ"; two nodes, three steps.
head = struct.pack("<i6f", 2, 1, 2, 3, 4, 5, 6)
for s in range(3):
    head += struct.pack("<if", s + 1, 0.5 * s)
ra, rh, rq = (struct.pack("<6f", *(10 * c + k for k in range(6))) for c in (1, 2, 3))
with open(os.path.join(HERE, "results_1d", "river"), "wb") as f:
    f.write(struct.pack("<3H", len(head), len(ra), len(rh)) + head + ra + rh + rq)

# Masks whose header gives an axis of 2^31 - 1 cells and another of none:
# no values to read, so only the grid's own check of its extents stops them.
data_seed("real_without_cells", 0, text_header(1, 2147483647, 0), b"")
h = text_header(7, 2147483647, 0, Z).encode()
with open(os.path.join(HERE, "mesh_mask_3d", "without_cells"), "wb") as f:
    f.write(struct.pack("<H", len(h)) + h)

# Drainage scratch files: the byte is 3 x (node count) + the file (0
# ".tmp_flux", 1 ".tmp_cnv", 2 ".tmp_bvt").
os.makedirs(os.path.join(HERE, "hydrology_scratch"), exist_ok=True)
scratch = {
    "flux_three": (3 * 3 + 0, struct.pack("<6d", 0.5, -1.0, 0.0, -0.0, 1.0, -0.5)),
    "convergence_three": (3 * 3 + 1, struct.pack("<3d", 0.01, 0.02, 0.03)),
    "basin_three": (3 * 3 + 2, struct.pack("<3i", 1, 10, -1)),
    "flux_short": (3 * 3 + 0, struct.pack("<5d", *range(5))),
    "convergence_longer": (2 * 3 + 1, struct.pack("<3d", 1.0, 2.0, 3.0)),
    "basin_none": (0 * 3 + 2, b""),
}
for name, (selector, content) in scratch.items():
    with open(os.path.join(HERE, "hydrology_scratch", name), "wb") as f:
        f.write(bytes([selector]) + content)
