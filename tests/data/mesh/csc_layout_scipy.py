"""The compressed-column layout of a grid's active cells against scipy.

Input file: "nx ny", the nx*ny mask bytes (i fastest), then the row indices
and the column starts of the layout (1-based). Prints "ok", or what differs.
"""
import sys

import numpy as np
import scipy.sparse


def main(path):
    with open(path) as f:
        lines = [list(map(int, l.split())) for l in f]
    nx, ny = lines[0]
    mask = np.array(lines[1], dtype=np.int64).reshape((nx, ny), order="F")
    rows, starts = np.array(lines[2] if len(lines) > 2 else []), np.array(lines[3])
    m = scipy.sparse.csc_matrix(mask != 0)
    m.sort_indices()
    problems = []
    if not np.array_equal(m.indices + 1, rows):
        problems.append(f"rows {rows.tolist()} expected {(m.indices + 1).tolist()}")
    if not np.array_equal(m.indptr + 1, starts):
        problems.append(f"starts {starts.tolist()} expected {(m.indptr + 1).tolist()}")
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    main(sys.argv[1])
