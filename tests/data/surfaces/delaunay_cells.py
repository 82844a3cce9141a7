"""Delaunay triangulations and their Voronoi regions, from scipy, for the
dual-cell tests.

make N SEED FILE ELEVATIONS
    N random points in [0, 100] x [0, 80], triangulated by scipy's Delaunay
    (simplices counter-clockwise), written as a surface text file: z 0, or
    random in [0, 500] when ELEVATIONS is 1.
check SURFACE CELLS XMIN YMIN XMAX YMAX
    CELLS holds per cell "k n" then n lines "x y" (k: the vertex's 1-based
    position). For every vertex inside the convex hull whose Voronoi region
    is bounded with all its vertices strictly inside the box, the cell must
    equal the region: shapely's symmetric difference of zero area (1e-9 of
    the region's). Prints the number of vertices compared; exits 1 on a
    mismatch, naming it.
"""
import sys

import numpy as np
from scipy.spatial import Delaunay, Voronoi
from shapely.geometry import Polygon


def make(n, seed, path, elevations):
    rng = np.random.default_rng(seed)
    points = rng.uniform([0.0, 0.0], [100.0, 80.0], size=(n, 2))
    z = rng.uniform(0.0, 500.0, size=n) if elevations else np.zeros(n)
    tri = Delaunay(points)
    with open(path, "w") as f:
        f.write(f"{n}\n")
        for (x, y), h in zip(points, z):
            f.write(f"{x!r} {y!r} {h!r}\n")
        f.write(f"{len(tri.simplices)}\n")
        for a, b, c in tri.simplices:
            f.write(f"{a + 1} {b + 1} {c + 1}\n")


def read_surface(path):
    with open(path) as f:
        n = int(f.readline())
        points = np.array([[float(v) for v in f.readline().split()[:2]] for _ in range(n)])
    return points


def read_cells(path):
    cells = {}
    with open(path) as f:
        lines = iter(f.read().split("\n"))
        for line in lines:
            if not line.strip():
                continue
            k, n = (int(v) for v in line.split())
            cells[k] = [tuple(float(v) for v in next(lines).split()) for _ in range(n)]
    return cells


def check(surface, cells_path, xmin, ymin, xmax, ymax):
    points = read_surface(surface)
    cells = read_cells(cells_path)
    vor = Voronoi(points)
    hull = set(Delaunay(points).convex_hull.ravel())
    compared = 0
    for k in range(len(points)):
        region = vor.regions[vor.point_region[k]]
        if k in hull or not region or -1 in region:
            continue
        corners = vor.vertices[region]
        if not np.all((corners[:, 0] > xmin) & (corners[:, 0] < xmax) &
                      (corners[:, 1] > ymin) & (corners[:, 1] < ymax)):
            continue
        expected = Polygon(corners)
        got = cells.get(k + 1)
        if got is None:
            print(f"vertex {k + 1}: no cell")
            sys.exit(1)
        cell = Polygon(got)
        if not cell.is_valid or expected.symmetric_difference(cell).area > 1e-9 * expected.area:
            print(f"vertex {k + 1}: cell {got} is not the region {corners.tolist()}")
            sys.exit(1)
        compared += 1
    print(compared)


if sys.argv[1] == "make":
    make(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5] == "1")
else:
    check(sys.argv[2], sys.argv[3], *(float(v) for v in sys.argv[4:8]))
