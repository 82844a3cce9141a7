"""A front ordering against scipy's breadth-first distances.

Input file: "n seed", then one line per node: its order number and the
numbers (1-based) of the nodes its links lead to. Prints "ok", or what
differs: the reached nodes must be the seed's component, unreached ones 0,
and the append order (reached + 1 - number) must never decrease with the
distance in steps.
"""
import sys

import numpy as np
import scipy.sparse
import scipy.sparse.csgraph


def main(path):
    with open(path) as f:
        lines = [list(map(int, l.split())) for l in f if l.strip()]
    n, seed = lines[0]
    numbers = np.array([l[0] for l in lines[1:]])
    rows, cols = [], []
    for k, l in enumerate(lines[1:]):
        for m in l[1:]:
            rows.append(k)
            cols.append(m - 1)
    graph = scipy.sparse.csr_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))
    dist = scipy.sparse.csgraph.shortest_path(graph, directed=True, unweighted=True,
                                              indices=seed - 1)
    reached = np.isfinite(dist)
    problems = []
    if not np.array_equal(reached, numbers > 0):
        problems.append(f"reached {np.flatnonzero(numbers > 0).tolist()} "
                        f"expected {np.flatnonzero(reached).tolist()}")
    else:
        count = int(reached.sum())
        order = count + 1 - numbers[reached]
        if sorted(order.tolist()) != list(range(1, count + 1)):
            problems.append("numbers are not 1..reached")
        d = dist[reached][np.argsort(order)]
        if np.any(np.diff(d) < 0):
            problems.append("append order decreases with the distance")
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    main(sys.argv[1])
