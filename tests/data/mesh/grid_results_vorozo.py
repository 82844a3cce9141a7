"""A results set written by a finite-difference grid, read back through the
Python module.

Arguments: the folder of the built module, the stem, nx, ny, the number of
steps and a file of the expected values: for every step, h, qx and qy as
nx*ny little-endian doubles (i fastest). Prints "ok", or what differs.
"""
import sys

import numpy as np


def main(module_dir, stem, nx, ny, steps, expected_file):
    sys.path.insert(0, module_dir)
    import vorozo

    nx, ny, steps = int(nx), int(ny), int(steps)
    expected = np.fromfile(expected_file, dtype="<f8").reshape((steps, 3, nx * ny))
    problems = []
    vorozo.r2d_init(stem)
    if vorozo.r2d_getsizes(1) != (nx, ny):
        problems.append(f"sizes {vorozo.r2d_getsizes(1)}")
    for n in range(steps):
        got = vorozo.r2d_getresults(n + 1, nx, ny, 1)
        for q, name in enumerate(("h", "qx", "qy")):
            want = expected[n, q].reshape((nx, ny), order="F").astype(np.float32)
            if not np.array_equal(got[q], want):
                problems.append(f"step {n + 1} {name}: {got[q].tolist()} expected {want.tolist()}")
    topini = np.fromfile(stem + ".topini", dtype="<f4")
    if topini.size != nx * ny or np.any(topini != 0):
        problems.append(f".topini holds {topini.size} values, {np.count_nonzero(topini)} not 0")
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
