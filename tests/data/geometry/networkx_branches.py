"""Branches of a drawn river network as networkx sees them, for the branch test.

Arguments: input files; each input file NAME gets its output NAME.out.
Input: one line per segment of the drawn polylines, "x1 y1 x2 y2", on an
integer grid.
Output: one line per branch, "n x1 y1 ... xn yn", the points of the branch
in the lesser of its two directions, lines sorted.

The network is the multigraph of the segments' end points, a segment drawn
twice (in either direction) counting once. A free end (a point of degree 1)
lying inside a segment splits that segment there. Only components with a
free end count. A branch is an edge of the multigraph left after every
point of degree 2 is contracted: the chain of segments between two points
of another degree, or from such a point round a loop back to it.
"""
import sys

try:
    import networkx as nx
except ImportError as error:
    print(f"networkx is not installed for {sys.executable}: {error}", file=sys.stderr)
    sys.exit(3)


def inside(p, a, b):
    """Whether p lies on segment a-b, away from its ends (exact integers)."""
    cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
    if cross != 0 or p == a or p == b:
        return False
    return min(a[0], b[0]) <= p[0] <= max(a[0], b[0]) and min(a[1], b[1]) <= p[1] <= max(a[1], b[1])


def main(source, target):
    segments = set()
    with open(source) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            x1, y1, x2, y2 = (int(float(v)) for v in fields)
            segments.add(frozenset([(x1, y1), (x2, y2)]))
    graph = nx.MultiGraph()
    for s in segments:
        graph.add_edge(*sorted(s))
    free = [p for p in graph.nodes if graph.degree(p) == 1]
    for p in free:
        for a, b, k in list(graph.edges(keys=True)):
            if inside(p, a, b):
                graph.remove_edge(a, b, key=k)
                graph.add_edge(a, p)
                graph.add_edge(p, b)

    branches = []
    for component in nx.connected_components(graph):
        sub = graph.subgraph(component)
        if not any(sub.degree(p) == 1 for p in sub.nodes):
            continue
        used = set()
        for start in sub.nodes:
            if sub.degree(start) == 2:
                continue
            for _, first, key in sub.edges(start, keys=True):
                if (start, first, key) in used:
                    continue
                points = [start]
                previous, current, k = start, first, key
                while True:
                    used.add((previous, current, k))
                    used.add((current, previous, k))
                    points.append(current)
                    if sub.degree(current) != 2:
                        break
                    ((_, following, k2),) = [
                        e for e in sub.edges(current, keys=True)
                        if (current, e[1], e[2]) not in used
                    ]
                    previous, current, k = current, following, k2
                branches.append(min(points, points[::-1]))
    lines = sorted(
        f"{len(b)} " + " ".join(f"{x} {y}" for x, y in b) for b in branches
    )
    with open(target, "w") as f:
        f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    for name in sys.argv[1:]:
        main(name, name + ".out")
