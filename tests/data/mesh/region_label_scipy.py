"""A flooded region against scipy.ndimage.label (4-connectivity).

Input file: "nx ny si sj", then the mask (nx*ny values, i fastest), then the
region's marks over the same cells. Prints "ok", or what differs: the marks
must be the seed's component of the mask.
"""
import sys

import numpy as np
import scipy.ndimage


def main(path):
    with open(path) as f:
        lines = [list(map(int, l.split())) for l in f if l.strip()]
    nx, ny, si, sj = lines[0]
    mask = np.array(lines[1]).reshape((ny, nx)) != 0
    marks = np.array(lines[2]).reshape((ny, nx)) != 0
    labels, _ = scipy.ndimage.label(mask)  # default structure: 4-connectivity
    component = labels == labels[sj - 1, si - 1]
    diff = np.argwhere(component != marks)
    print("ok" if len(diff) == 0 else f"{len(diff)} cells differ, first (i, j) "
          f"{(diff[0][1] + 1, diff[0][0] + 1)}")


if __name__ == "__main__":
    main(sys.argv[1])
