$vec$ polylines
lines.vec
3
1 2 0 1 1
3 4 0 2 2
5 6 0 3 3
