# Assembles the rows of a grid's 5-point operator, given as "row column
# coefficient" triplets over equation numbers, into a scipy.sparse matrix and
# compares it with half the standard 5-point Laplacian (in cell units) of
# the nx by ny grid, on the rows given. The nodes file maps each equation
# number to its cell: "number i j". Prints the number of rows compared, the
# largest absolute difference and the count of entries that differ in
# place. Arguments: triplets nodes nx ny.
import sys

import numpy as np
import scipy.sparse as sp

triplets, nodes, nx, ny = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
t = np.loadtxt(triplets, ndmin=2)
n = np.loadtxt(nodes, ndmin=2, dtype=np.int64)
# Equation number -> cell index of the standard ordering (i slow, j fast).
cell = np.zeros(n[:, 0].max() + 1, dtype=np.int64)
cell[n[:, 0]] = (n[:, 1] - 1) * ny + (n[:, 2] - 1)
rows = cell[t[:, 0].astype(np.int64)]
cols = cell[t[:, 1].astype(np.int64)]
size = nx * ny
A = sp.coo_matrix((t[:, 2], (rows, cols)), shape=(size, size)).tocsr()


def second_difference(m):
    return sp.diags([np.ones(m - 1), -2.0 * np.ones(m), np.ones(m - 1)], [-1, 0, 1])


L = sp.kron(second_difference(nx), sp.identity(ny)) + sp.kron(sp.identity(nx), second_difference(ny))
L = L.tocsr()
used = np.unique(rows)
D = (A[used] - 0.5 * L[used]).tocoo()
pattern = (abs(A[used]) > 0).astype(int) - (abs(L[used]) > 0).astype(int)
print(len(used), np.abs(D.data).max() if D.nnz else 0.0, abs(pattern).sum())
