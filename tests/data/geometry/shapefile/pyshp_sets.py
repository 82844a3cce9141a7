"""Shapefile sets written and read by pyshp, the tests' outside reference.

  pyshp_sets.py write DIR   writes one set per shape type into DIR, named
                            after the type ("point", "polylinez", ...), with
                            null shapes and character, numeric and date fields
  pyshp_sets.py dump STEM   prints as JSON what pyshp reads from the set
"""
import datetime
import json
import sys

import shapefile

TYPES = {
    "point": shapefile.POINT, "polyline": shapefile.POLYLINE, "polygon": shapefile.POLYGON,
    "multipoint": shapefile.MULTIPOINT, "pointz": shapefile.POINTZ,
    "polylinez": shapefile.POLYLINEZ, "polygonz": shapefile.POLYGONZ,
    "multipointz": shapefile.MULTIPOINTZ, "pointm": shapefile.POINTM,
    "polylinem": shapefile.POLYLINEM, "polygonm": shapefile.POLYGONM,
    "multipointm": shapefile.MULTIPOINTM, "multipatch": shapefile.MULTIPATCH,
}


def shapes_of(kind):
    """Three shapes of the kind, the second one null."""
    line1 = [[0.5, 1.0], [2.0, 3.25], [4.0, 1.5]]
    line2 = [[10.0, 10.0], [11.0, 12.0]]
    ring1 = [[0.0, 0.0], [0.0, 4.0], [4.0, 4.0], [4.0, 0.0], [0.0, 0.0]]
    ring2 = [[1.0, 1.0], [2.0, 1.0], [2.0, 2.0], [1.0, 2.0], [1.0, 1.0]]
    base = kind.rstrip("zm") if kind != "multipatch" else kind

    def add(points, k):
        if kind.endswith("z") or kind == "multipatch":
            return [[x, y, 100.0 + i + k, -2.5 * (i + k)] for i, (x, y) in enumerate(points)]
        if kind.endswith("m"):
            return [[x, y, 7.0 + i + k] for i, (x, y) in enumerate(points)]
        return points

    if base == "point":
        first, last = add([[1.5, -2.0]], 0)[0], add([[100.25, 200.5]], 3)[0]
    elif base == "multipoint":
        first, last = add(line1, 0), add(line2, 3)
    elif base == "polyline":
        first, last = [add(line1, 0), add(line2, 3)], [add(line2, 5)]
    elif base == "polygon":
        first, last = [add(ring1, 0), add(ring2, 5)], [add(ring2, 1)]
    else:  # multipatch: a triangle strip and a ring
        first = [add(line1 + [[5.0, 0.0]], 0), add(ring2, 4)]
        last = [add(ring1, 2)]
    return first, last


def write(folder):
    for name, code in TYPES.items():
        w = shapefile.Writer(folder + "/" + name, shapeType=code)
        w.field("NAME", "C", size=12)
        w.field("VALUE", "N", size=10, decimal=3)
        w.field("COUNT", "N", size=6)
        w.field("DAY", "D")
        first, last = shapes_of(name)
        for shape in (first, None, last):
            if shape is None:
                w.null()
            elif name.startswith("point"):
                getattr(w, name)(*shape)
            elif name == "multipatch":
                w.multipatch(shape, partTypes=[shapefile.TRIANGLE_STRIP, shapefile.OUTER_RING][:len(shape)])
            else:
                method = {"multipoint": "multipoint", "polyline": "line", "polygon": "poly"}[name.rstrip("zm")]
                getattr(w, method + name[len(name.rstrip("zm")):])(shape)
        w.record("first one", 12.5, 3, datetime.date(2024, 3, 5))
        w.record("", None, -7, None)
        w.record("third", -0.125, 0, datetime.date(1999, 12, 31))
        w.close()


def dump(stem):
    r = shapefile.Reader(stem)
    out = {"shape_type": r.shapeType, "bbox": list(r.bbox), "fields": [], "shapes": [], "records": []}
    for f in r.fields[1:]:
        out["fields"].append([f[0], f[1], f[2], f[3]])
    for s in r.shapes():
        item = {"type": s.shapeType, "points": [list(p[:2]) for p in s.points]}
        if hasattr(s, "parts"):
            item["parts"] = list(s.parts)
        if hasattr(s, "z"):
            item["z"] = list(s.z)
        if hasattr(s, "m"):
            item["m"] = [(-1.0e38 if v is None else v) for v in s.m]
        if hasattr(s, "partTypes"):
            item["part_types"] = list(s.partTypes)
        out["shapes"].append(item)
    with open(stem + ".dbf", "rb") as f:  # cells as the bytes hold them
        data = f.read()
    n = int.from_bytes(data[4:8], "little")
    h = int.from_bytes(data[8:10], "little")
    length = int.from_bytes(data[10:12], "little")
    widths = [data[32 * (j + 1) + 16] for j in range((h - 33) // 32)]
    for i in range(n):
        rec = data[h + i * length: h + (i + 1) * length].decode("latin-1")
        cells, at = [], 1
        for w in widths:
            cells.append(rec[at:at + w])
            at += w
        out["records"].append(cells)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    {"write": write, "dump": dump}[sys.argv[1]](sys.argv[2])
