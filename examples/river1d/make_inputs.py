#!/usr/bin/python3
"""Writes the input files of the bundled 1-D river (standard library alone):

    /usr/bin/python3 examples/river1d/make_inputs.py [folder]

One straight reach of 6 km running east along x, its bed falling 3.6 m
(slope 0.0006), surveyed at seven trapezoidal sections 1 km apart (bottom
18 to 30 m wide, banks 4 m high at 1 in 2, the thalweg a little below the
toes), ending in a lake held at 101 m (3 m above the outlet's bed).
The river takes a base flow of 15 m3/s and a flood of 150 m3/s at its
upstream end: zone 1 of the inflow files, on the reach's first cell.

Files (default folder: the one of this script):
  river_axis.vec   the river axis, a vector file of one reach
  river.sxy        the surveyed sections
  create_simul.txt what create_simul makes of them (cells of 100 m)
  simul.cl         upstream end closed, outlet at the lake level
  simul.param      the computation's settings
  simul.infil      the inflow series files (one: inflow.txt)
  simul.inf        the cell each series feeds
  inflow.txt       the inflow hydrograph: time (s), discharge (m3/s)"""

import math
import os
import sys

LENGTH = 6000.0  # m
SLOPE = 0.0006
BED_UPSTREAM = 101.6  # m, at x = 0
LAKE_LEVEL = 101.0  # m
BANK_SLOPE = 2.0  # horizontal over vertical
BASE_FLOW = 15.0  # m3/s
PEAK_FLOW = 150.0
FLOOD_START = 3600.0  # s
TIME_TO_PEAK = 5400.0
RECESSION = 14400.0  # from the peak back to the base flow
SERIES_END = 43200.0

# Surveyed sections: chainage (m; the ends 1 m inside the axis, so that
# the axis crosses them), bottom width (m), bank height (m) and how far
# the thalweg lies below the line of the toes (m).
SECTIONS = [
    (1.0, 22.0, 4.0, 0.10),
    (1000.0, 20.0, 4.2, 0.15),
    (2000.0, 24.0, 3.9, 0.05),
    (3000.0, 18.0, 4.3, 0.20),
    (4000.0, 21.0, 4.0, 0.10),
    (5000.0, 26.0, 4.1, 0.15),
    (LENGTH - 1.0, 30.0, 4.0, 0.10),
]


def bed(x):
    return BED_UPSTREAM - SLOPE * x


def axis_file():
    return (
        "0.0 0.0\n1\nriver\n1\nreach_1\n2\n"
        "0.0 0.0\n%.1f 0.0\n"
        "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n"
        '"...", 5, 0.0, 0.0,#FALSE#,#FALSE#,"arial", 10, 0,#FALSE#\n'
        "#TRUE#\n" % LENGTH
    )


def profile(width, height, dip, z_toe):
    """(s, z) across the section, from the left bank top; the thalweg at
    mid-width."""
    top = BANK_SLOPE * height
    return [
        (0.0, z_toe + height),
        (top, z_toe),
        (top + 0.5 * width, z_toe - dip),
        (top + width, z_toe),
        (2.0 * top + width, z_toe + height),
    ]


def sections_file():
    lines = ["%12d" % len(SECTIONS)]
    for x, width, height, dip in SECTIONS:
        points = profile(width, height, dip, bed(x) + dip)
        lines.append("%8d" % len(points))
        lines += ["%15.6f%15.6f" % p for p in points]
    lines.append("%12d" % len(SECTIONS))
    for k, (x, width, height, _) in enumerate(SECTIONS, start=1):
        half = BANK_SLOPE * height + 0.5 * width
        # The trace crosses the axis at its middle, where the thalweg lies;
        # the banks are left to the placement (99999: not set).
        lines.append(
            "0, 0, 0.0,#FALSE#,#FALSE#, %d, %.2f, %.2f, %.2f, %.2f, %.2f, 0.0, "
            "99999.0, 99999.0, 99999.0, 99999.0,#FALSE#" % (k, x, -half, x, half, x)
        )
    return "\n".join(lines) + "\n"


CREATE_SIMUL = """Dirs:
output_directory\t./
Files:
generic_file\tsimul
skeleton\triver_axis.vec
cross_sections\triver.sxy
Action:
generate_tabular_values\t1
Options:
curvi_Stepsize\t100.
curvi_delta\t0.0
nb_rel_tv\t4
dz_min\t0.1
vertical_walls\t3.0
"""

# Upstream end closed (99), outlet at the lake level (2).
BOUNDARY = "2\n1 1 1 99 0.0\n1 1 -1 2 %.2f\n" % LAKE_LEVEL

PARAM = """Temporal scheme:
RK model\t2
Courant Number\t0.25
Results:
Write frequency\t1e9
Write type\t2
Source Terms:
Friction Law\t3
Verbosity:
Code Verbosity\t0
"""


def inflow(t):
    """The flood: a cosine rise to the peak, a cosine recession."""
    if t <= FLOOD_START:
        return BASE_FLOW
    rise = t - FLOOD_START
    if rise <= TIME_TO_PEAK:
        w = 0.5 * (1.0 - math.cos(math.pi * rise / TIME_TO_PEAK))
    elif rise <= TIME_TO_PEAK + RECESSION:
        w = 0.5 * (1.0 + math.cos(math.pi * (rise - TIME_TO_PEAK) / RECESSION))
    else:
        w = 0.0
    return BASE_FLOW + (PEAK_FLOW - BASE_FLOW) * w


def inflow_file():
    times = [900.0 * k for k in range(int(SERIES_END / 900.0) + 1)]
    rows = ["%d" % len(times)] + ["%.1f %.4f" % (t, inflow(t)) for t in times]
    return "\n".join(rows) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {
        "river_axis.vec": axis_file(),
        "river.sxy": sections_file(),
        "create_simul.txt": CREATE_SIMUL,
        "simul.cl": BOUNDARY,
        "simul.param": PARAM,
        "simul.infil": "1\n'inflow.txt'\n",
        "simul.inf": "1\n1 1 1 1\n",
        "inflow.txt": inflow_file(),
    }
    os.makedirs(folder, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    print("wrote %s in %s" % (", ".join(files), folder))


if __name__ == "__main__":
    main()
