"""Growing and shrinking by scipy.ndimage: binary_dilation with border value
0 and binary_erosion with border value 1.

Input: cases one after the other, each four little-endian int32 (nx, ny,
neighbours 4 or 8, passes p) then nx * ny bytes, 0 or 1, x fastest. Output:
for each case its nx * ny result bytes, in the same order.
"""
import sys

import numpy as np
from scipy import ndimage


def main(source, target):
    data = open(source, "rb").read()
    out = bytearray()
    at = 0
    structures = {
        4: ndimage.generate_binary_structure(2, 1),
        8: ndimage.generate_binary_structure(2, 2),
    }
    while at < len(data):
        nx, ny, neighbours, passes = np.frombuffer(data, "<i4", 4, at)
        at += 16
        cells = np.frombuffer(data, np.uint8, nx * ny, at).reshape(ny, nx) != 0
        at += nx * ny
        s = structures[int(neighbours)]
        if passes > 0:
            result = ndimage.binary_dilation(cells, s, iterations=int(passes), border_value=0)
        elif passes < 0:
            result = ndimage.binary_erosion(cells, s, iterations=int(-passes), border_value=1)
        else:
            result = cells
        out += result.astype(np.uint8).tobytes()
    open(target, "wb").write(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
