"""Oracles of the patch tests, from numpy and scipy.

label SOURCE TARGET: cases "nx ny neighbours code threshold" followed by
nx * ny values and nx * ny candidate flags (0 or 1), x fastest. For each
case one line: the label of every cell (0 for none) that scipy.ndimage.label
gives to the regions of that code: codes 1 to 6 the passing candidates,
code 14 the cells that are not candidates, code 15 the candidates of each
value taken apart.

names SOURCE TARGET: lines "k w origin"; for each, the name of class k,
"%10.3E<=x<%10.3E" of (k - 1) * w + origin and k * w + origin computed in
single precision, stripped.

stats SOURCE TARGET: a case "nx ny ox oy dx dy npatches", nx * ny values,
nx * ny flags, then per patch "n" and n cells "i j". For each patch one line
with the sum, count, min, max, mean x and mean y of the centres, mean and
population variance (numpy var, ddof 0) of the flagged cells; zeros when
no cell is flagged.
"""
import sys

import numpy as np
from scipy import ndimage

OPS = {
    1: np.greater,
    2: np.less,
    3: np.equal,
    4: np.greater_equal,
    5: np.less_equal,
    6: np.not_equal,
}


def label(tokens):
    out = []
    at = 0
    while at < len(tokens):
        nx, ny, neighbours, code = (int(t) for t in tokens[at : at + 4])
        threshold = np.float32(tokens[at + 4])
        at += 5
        values = np.array(tokens[at : at + nx * ny], dtype=np.float32).reshape(ny, nx)
        at += nx * ny
        cand = np.array(tokens[at : at + nx * ny], dtype=np.int32).reshape(ny, nx) != 0
        at += nx * ny
        s = ndimage.generate_binary_structure(2, 1 if neighbours == 4 else 2)
        labels = np.zeros((ny, nx), dtype=np.int64)
        if code in OPS:
            labels, _ = ndimage.label(OPS[code](values, threshold) & cand, s)
        elif code == 14:
            labels, _ = ndimage.label(~cand, s)
        elif code == 15:
            top = 0
            for v in np.unique(values[cand]):
                part, n = ndimage.label((values == v) & cand, s)
                labels[part > 0] = part[part > 0] + top
                top += n
        out.append(" ".join(str(x) for x in labels.ravel()) + "\n")
    return out


def names(tokens):
    out = []
    for at in range(0, len(tokens), 3):
        k = np.float32(int(tokens[at]))
        w = np.float32(tokens[at + 1])
        origin = np.float32(tokens[at + 2])
        a = np.float32(np.float32(k - np.float32(1)) * w) + origin
        b = np.float32(k * w) + origin
        out.append(("%10.3E<=x<%10.3E" % (float(a), float(b))).strip() + "\n")
    return out


def stats(tokens):
    nx, ny = int(tokens[0]), int(tokens[1])
    ox, oy, dx, dy = (float(t) for t in tokens[2:6])
    npatches = int(tokens[6])
    at = 7
    values = np.array(tokens[at : at + nx * ny], dtype=np.float32).reshape(ny, nx)
    at += nx * ny
    flags = np.array(tokens[at : at + nx * ny], dtype=np.int32).reshape(ny, nx) != 0
    at += nx * ny
    out = []
    for _ in range(npatches):
        n = int(tokens[at])
        at += 1
        cells = [(int(tokens[at + 2 * q]), int(tokens[at + 2 * q + 1])) for q in range(n)]
        at += 2 * n
        chosen = [(i, j) for i, j in cells if flags[j - 1, i - 1]]
        v = np.array([values[j - 1, i - 1] for i, j in chosen], dtype=np.float64)
        xs = np.array([ox + (i - 0.5) * dx for i, _ in chosen])
        ys = np.array([oy + (j - 0.5) * dy for _, j in chosen])
        if len(v) == 0:
            out.append("0 0 0 0 0 0 0 0\n")
            continue
        row = [v.sum(), len(v), v.min(), v.max(), xs.mean(), ys.mean(), v.mean(), v.var(ddof=0)]
        out.append(" ".join(repr(float(x)) for x in row) + "\n")
    return out


def main(kind, source, target):
    with open(source) as f:
        tokens = f.read().split()
    out = {"label": label, "names": names, "stats": stats}[kind](tokens)
    with open(target, "w") as f:
        f.writelines(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
