"""Open areas of random buildings on a grid (shapely) and the mesher's
classification and numbering of them (numpy), for the cut-cell mesher test.

usage: cutcell_oracle.py OUT_DIR SEED
Writes OUT_DIR/mask.txt (nx ny, then the rows j = 1..ny of 0/1, i fastest),
OUT_DIR/areas.f4 (float32 open areas, i fastest) and OUT_DIR/expected.txt.
"""
import sys

import numpy as np
from shapely.affinity import rotate
from shapely.geometry import Polygon, box
from shapely.ops import unary_union

out, seed = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(seed)
nx, ny, dx, dy = 30, 20, 0.5, 0.25
minimum_porosity = 0.1

# Active cells: an inactive frame and a few inactive holes.
mask = np.zeros((ny, nx), dtype=np.int64)  # [j, i]
mask[1:-1, 1:-1] = 1
for _ in range(6):
    mask[rng.integers(2, ny - 2), rng.integers(2, nx - 2)] = 0

# Buildings: rotated rectangles and triangles, some overlapping.
shapes = []
for _ in range(12):
    cx, cy = rng.uniform(1.0, nx * dx - 1.0), rng.uniform(0.5, ny * dy - 0.5)
    if rng.random() < 0.6:
        w, h = rng.uniform(0.3, 2.0), rng.uniform(0.2, 1.0)
        shapes.append(rotate(box(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2),
                             rng.uniform(0, 90)))
    else:
        pts = [(cx + rng.uniform(-1, 1), cy + rng.uniform(-0.6, 0.6)) for _ in range(3)]
        shapes.append(Polygon(pts))
# A building covering whole cells, one on a cell edge exactly.
shapes.append(box(2.0, 1.0, 3.0, 1.5))
shapes.append(box(10.0, 3.0, 11.0, 3.75))
buildings = unary_union(shapes)

cell = dx * dy
areas = np.empty((ny, nx), dtype=np.float32)
for j in range(ny):
    for i in range(nx):
        c = box(i * dx, j * dy, (i + 1) * dx, (j + 1) * dy)
        areas[j, i] = np.float32(cell - c.intersection(buildings).area)
areas[3, 7] = np.float32(-999999.0)  # a cell without a value

# Border codes: an active cell off the frame with an inactive neighbour.
inner = np.zeros_like(mask, dtype=bool)
inner[1:-1, 1:-1] = True
neighbours_active = np.ones_like(mask, dtype=bool)
neighbours_active[1:-1, 1:-1] = ((mask[1:-1, :-2] != 0) & (mask[1:-1, 2:] != 0) &
                                 (mask[:-2, 1:-1] != 0) & (mask[2:, 1:-1] != 0))
active = mask != 0
interior = active & (~inner | neighbours_active)
edge = active & ~interior

a64 = areas.astype(np.float64)
cut = active & (np.fmod(a64, cell) != 0.0) & (areas != np.float32(-999999.0))

# Cells in the mesher's order: i outer, j inner.
order = lambda m: m.T.reshape(-1)
cut_o, interior_o, edge_o = order(cut), order(interior), order(edge)
n = int(active.sum())
r = int((interior & ~cut).sum())
c = int(cut.sum())
numbers_o = np.zeros(nx * ny, dtype=np.int64)
plain_in = interior_o & ~cut_o
numbers_o[plain_in] = np.cumsum(plain_in)[plain_in]
cut_in = interior_o & cut_o
numbers_o[cut_in] = r + np.cumsum(cut_in)[cut_in]
cut_edge = edge_o & cut_o
numbers_o[cut_edge] = r + c - (np.cumsum(cut_edge)[cut_edge] - 1)
plain_edge = edge_o & ~cut_o
numbers_o[plain_edge] = n - (np.cumsum(plain_edge)[plain_edge] - 1)
numbers = numbers_o.reshape(nx, ny).T  # back to [j, i]

open_o = order(np.where(cut, a64, np.maximum(a64, 0.0)))
big = cut_o & (open_o >= minimum_porosity * cell)
small = cut_o & ~big  # merging asked for: every small cut cell

with open(f"{out}/mask.txt", "w") as f:
    f.write(f"{nx} {ny}\n")
    for j in range(ny):
        f.write(" ".join(str(v) for v in mask[j]) + "\n")
areas.tofile(f"{out}/areas.f4")
with open(f"{out}/expected.txt", "w") as f:
    f.write("numbers " + " ".join(str(v) for v in numbers.reshape(-1)) + "\n")
    f.write("cut_cells " + " ".join(str(v) for v in numbers_o[big]) + "\n")
    f.write("small_cut_cells " + " ".join(str(v) for v in numbers_o[small]) + "\n")
    f.write(f"counts {c} {int(cut_in.sum())} {int(plain_in.sum() + cut_in.sum())} "
            f"{int(cut_edge.sum())}\n")
