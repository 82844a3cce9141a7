"""Trees of a river network as networkx sees them, for the tree test.

Arguments: input files; each input file NAME gets its output NAME.out.
Input: one line per used reach, "key x1 y1 z1 x2 y2 z2": its key (start
end positive) and its two end points; ends meet when their x and y are
equal.
Output: the number of trees, then per tree (in order of increasing z of
its root) a line "root_key junctions leaves loops reaches" and one line
"key depth" per reach (reaches by increasing key).

A tree is a connected component of the multigraph of end points and
reaches that holds a free end (a point of degree 1); its root is its free
end of lowest z. A reach's depth is its breadth-first distance from the
root reach (depth 1) in the line graph, where two reaches are neighbours
when they share an end point.
"""
import sys

try:
    import networkx as nx
except ImportError as error:
    print(f"networkx is not installed for {sys.executable}: {error}", file=sys.stderr)
    sys.exit(3)


def main(source, target):
    graph = nx.MultiGraph()
    ends = {}  # key -> ((x, y, z) of the start, (x, y, z) of the end)
    with open(source) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            key = int(fields[0])
            a = tuple(float(v) for v in fields[1:4])
            b = tuple(float(v) for v in fields[4:7])
            ends[key] = (a, b)
            graph.add_edge(a[:2], b[:2], key=key)

    trees = []
    for component in nx.connected_components(graph):
        sub = graph.subgraph(component)
        free = [p for p in sub.nodes if sub.degree(p) == 1]
        if not free:
            continue
        roots = []
        for p in free:
            ((_, _, key),) = sub.edges(p, keys=True)
            a, b = ends[key]
            roots.append((a[2], key) if a[:2] == p else (b[2], -key))
        z, root_key = min(roots)
        lines = nx.line_graph(sub)
        by_key = {k: node for node in lines.nodes for k in [node[2]]}
        depth = nx.single_source_shortest_path_length(lines, by_key[abs(root_key)])
        reaches = sorted((k, depth[node] + 1) for k, node in by_key.items())
        junctions = sum(1 for p in sub.nodes if sub.degree(p) >= 2)
        loops = sub.number_of_edges() - sub.number_of_nodes() + 1
        trees.append((z, root_key, junctions, len(free) - 1, loops, reaches))

    trees.sort()
    out = [str(len(trees))]
    for _, root_key, junctions, leaves, loops, reaches in trees:
        out.append(f"{root_key} {junctions} {leaves} {loops} {len(reaches)}")
        out.extend(f"{k} {d}" for k, d in reaches)
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    for name in sys.argv[1:]:
        main(name, name + ".out")
