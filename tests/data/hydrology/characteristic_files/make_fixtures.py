#!/usr/bin/python3
"""Writes the expected characteristic files of the hand-made catchment of
tests/hydrology/reaches_test.cpp with Python's own formatting ('%7d',
'%20.5f'), independent of the library's formatter.

Grid of 8 x 7 cells of 25 m from (152000.125, 164000.5); rows from j = 7
down, '.' outside, 'h' hillslope, 'r' river, 'b' border. Two headwater
chains of 3 and 4 river cells join above a chain of 5; one river cell
takes 18 upstream lists. Run it from anywhere: the files land beside it.
"""
import os

import numpy as np

LAYOUT = ["..rhhhh.",
          ".hrhhhh.",
          "hhrhhhh.",
          "hhrrrrrb",
          "hrrhhhh.",
          "hrhhhhh.",
          "rhhhhhh."]
NX, NY, D = 8, 7, 25.0
OX, OY = 152000.125, 164000.5

# River cells by decreasing drained area: (i, j, area, list position of the
# cell below, river position, upstream list counts).
RIVERS = [
    (7, 4, 14.0, 0, 12, []),
    (6, 4, 13.0, 1, 11, []),
    (5, 4, 12.0, 2, 10, [1, 1, 2] * 6),
    (4, 4, 11.0, 3, 9, []),
    (3, 4, 10.0, 4, 8, [2]),
    (3, 3, 4.5, 5, 7, [2]),
    (2, 3, 3.5, 6, 6, []),
    (3, 5, 3.0, 5, 3, [2]),
    (2, 2, 2.5, 7, 5, [1, 1]),
    (3, 6, 2.0, 8, 2, [1]),
    (1, 1, 1.5, 9, 4, []),
    (3, 7, 1.0, 10, 1, []),
]


def x_of(i):
    return np.float64(OX) + (i - 0.5) * D


def y_of(j):
    return np.float64(OY) + (j - 0.5) * D


def slope(i, j):
    return np.float64(i * 37 + j * 11) / 128.0


def hill_area(i, j):
    return np.float64(i + 10 * j) / 1000.0


def flux_x(i, j):
    return -np.float64(i * 13 + j * 7) / 64.0


def flux_y(i, j):
    return np.float64(j - 4) / 3.0


def river_file():
    lines = ["numéro\ti\tj\tX\tY\tPGP\tconvergence\tposition noeud aval\t"
             "numéro du bras\tnb mailles sous-bassin\tnombre de sous-bassins\n"]
    for k, (i, j, area, down, reach, counts) in enumerate(RIVERS, start=1):
        head = ''.join('%7d\t' % v for v in (k, i, j))
        head += ''.join('%20.5f\t' % v for v in (x_of(i), y_of(j), slope(i, j), area))
        ints = [down, reach, int(np.sum(counts, dtype=np.int64)), len(counts)] + counts
        rows = [ints[m:m + 20] for m in range(0, len(ints), 20)]
        lines.append(head + '\n'.join(''.join('%7d\t' % v for v in row) for row in rows) + '\n')
    return ''.join(lines)


def basin_file():
    lines = ["numéro\tX\tY\tPGP\tconvergence\tflux X\tflux Y\n"]
    k = 0
    for row, j in zip(LAYOUT, range(NY, 0, -1)):
        for i in range(1, NX + 1):
            if row[i - 1] != 'h':
                continue
            k += 1
            values = (x_of(i), y_of(j), slope(i, j), hill_area(i, j), flux_x(i, j), flux_y(i, j))
            lines.append('%7d' % k + ''.join('\t%20.5f' % v for v in values) + '\n')
    return ''.join(lines)


here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'river.txt'), 'w', encoding='utf-8', newline='\n') as f:
    f.write(river_file())
with open(os.path.join(here, 'bv.txt'), 'w', encoding='utf-8', newline='\n') as f:
    f.write(basin_file())
