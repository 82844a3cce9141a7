"""Shapefile sets for the zone and point imports, written by pyshp.

  pyshp_zones.py write DIR   writes the sets below into DIR
  pyshp_zones.py dump STEM   prints as JSON the parts pyshp reads
"""
import json
import sys

import shapefile

RING = [[0.0, 0.0], [0.0, 4.0], [4.0, 4.0], [4.0, 0.0], [0.0, 0.0]]
HOLE = [[1.0, 1.0], [2.0, 1.0], [2.0, 2.0], [1.0, 1.0]]


def write(folder):
    # A ring of 5 points; two records for the values example.
    w = shapefile.Writer(folder + "/rings", shapeType=shapefile.POLYGON)
    w.field("NAME", "C", size=10)
    w.field("AREA", "N", size=12, decimal=3)
    w.field("CODE", "C", size=6)
    w.poly([RING])
    w.record("first", 16.0, "  12  ")
    w.poly([[[10.0, 10.0], [10.0, 11.0], [11.0, 11.0], [10.0, 10.0]]])
    w.record("second", 0.5, "x")
    w.close()
    # The merge example: an outer ring (points 1 to 5) and a hole (6 to 9).
    w = shapefile.Writer(folder + "/merge", shapeType=shapefile.POLYGON)
    w.field("ID", "N", size=4)
    w.poly([RING, HOLE])
    w.record(1)
    w.close()
    # Polylines: two open parts; a closed part and a single point; a
    # backward-free empty record.
    w = shapefile.Writer(folder + "/lines", shapeType=shapefile.POLYLINE)
    w.field("ID", "N", size=4)
    w.line([[[0.0, 0.0], [1.0, 1.0], [2.0, 0.5]], [[5.0, 5.0], [6.0, 6.0]]])
    w.record(1)
    w.line([[[0.0, 0.0], [3.0, 0.0], [3.0, 3.0], [0.0, 0.0]], [[7.0, 7.0]]])
    w.record(2)
    w.null()
    w.record(3)
    w.close()
    # Elevations: a PolygonZ and a multipatch.
    w = shapefile.Writer(folder + "/polyz", shapeType=shapefile.POLYGONZ)
    w.field("ID", "N", size=4)
    w.polyz([[[x, y, 10.0 + x, 0.0] for x, y in RING]])
    w.record(1)
    w.close()
    w = shapefile.Writer(folder + "/patch", shapeType=shapefile.MULTIPATCH)
    w.field("ID", "N", size=4)
    w.multipatch([[[0, 0, 1], [1, 0, 2], [0, 1, 3], [1, 1, 4]], [[5, 5, 5], [6, 5, 6], [5, 6, 7], [5, 5, 5]]],
                 partTypes=[shapefile.TRIANGLE_STRIP, shapefile.OUTER_RING])
    w.record(1)
    w.close()
    # Points with a null record among them.
    w = shapefile.Writer(folder + "/points", shapeType=shapefile.POINTZ)
    w.field("ID", "N", size=5)
    w.field("LABEL", "C", size=8)
    w.pointz(1.0, 2.0, 3.0, 9.0)
    w.record(1, "one")
    w.null()
    w.record(2, "none")
    w.pointz(-4.0, 5.5, -6.0, 9.0)
    w.record(3, "three")
    w.close()
    w = shapefile.Writer(folder + "/multipoints", shapeType=shapefile.MULTIPOINT)
    w.field("ID", "N", size=5)
    w.multipoint([[1.0, 2.0], [3.0, 4.0]])
    w.record(1)
    w.close()


def dump(stem):
    r = shapefile.Reader(stem)
    out = {"type": r.shapeType, "shapes": [], "records": [list(rec) for rec in r.records()],
           "fields": [f[0] for f in r.fields[1:]]}
    for s in r.shapes():
        parts = list(s.parts) + [len(s.points)] if hasattr(s, "parts") else [0, len(s.points)]
        out["shapes"].append([[list(p[:2]) for p in s.points[a:b]] for a, b in zip(parts, parts[1:])])
    json.dump(out, sys.stdout, default=str)


if __name__ == "__main__":
    {"write": write, "dump": dump}[sys.argv[1]](sys.argv[2])
