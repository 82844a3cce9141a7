# Checks the JSON export of two_sections.sxy (translation 1000, 2000, with
# the support line (100, 190) -> (100, 230) -> (110, 230)) written at the
# step given: key order, array lengths and values. Prints "ok" or why not.
import json
import math
import sys

doc = json.load(open(sys.argv[1]))
step = float(sys.argv[2])
tx, ty = 1000.0, 2000.0


def near(a, b):
    return abs(a - b) <= 1e-9 * (1 + abs(b))


def check(cond, what):
    if not cond:
        sys.exit("failed: " + what)


check(list(doc) == ["nbsect", "sect1", "sect2", "skeleton"], "top keys %r" % list(doc))
check(doc["nbsect"] == 2 and isinstance(doc["nbsect"], int), "nbsect")
keys = ["curvi", "fromleftbank", "elevation", "x", "y", "x_raw", "y_raw",
        "fromleftbank_raw", "bed_s", "bed_x", "bed_y", "left_s", "right_s"]
for name in ("sect1", "sect2"):
    check(list(doc[name]) == keys, name + " keys %r" % list(doc[name]))
check(list(doc["skeleton"]) == ["curvi", "x", "y"], "skeleton keys")

s1 = doc["sect1"]
# Trace (100, 200) -> (102.94, 203.92): 4.9 long, the profile s 0, 3, 4.9.
check(all(near(a, b) for a, b in zip(s1["fromleftbank"], [0, 3, 4.9])), "fromleftbank")
check(s1["elevation"] == [5.0, 1.0, 5.0], "elevation %r" % s1["elevation"])
ex = [100 + 0.6 * d + tx for d in (0, 3, 4.9)]
ey = [200 + 0.8 * d + ty for d in (0, 3, 4.9)]
check(all(near(a, b) for a, b in zip(s1["x"], ex)) and len(s1["x"]) == 3, "x %r" % s1["x"])
check(all(near(a, b) for a, b in zip(s1["y"], ey)) and len(s1["y"]) == 3, "y")
# Plan segments 3 and 1.9: with step 1 the first gives 2 more vertices and
# the second none; with a large step neither.
extra = 2 if step == 1.0 else 0
for key in ("x_raw", "y_raw", "fromleftbank_raw"):
    check(len(s1[key]) == 3 + extra, "%s length %d" % (key, len(s1[key])))
raw = s1["fromleftbank_raw"]
check(raw[0] == 0.0, "raw starts at 0")
check(near(raw[-1], math.hypot(3, 4) + math.hypot(1.9, 4)), "raw end %r" % raw[-1])
check(near(s1["bed_s"], math.hypot(1.5, 2)), "bed_s")
check(near(s1["bed_x"], 101.5 + tx) and near(s1["bed_y"], 202 + ty), "bed xy")
check(s1["left_s"] == -1.0 and s1["right_s"] == 99999.0, "banks")
check(s1["curvi"] == 0.0, "curvi")

s2 = doc["sect2"]
check(s2["left_s"] == 99999.0 and s2["right_s"] == 40.0, "banks 2")
check(s2["elevation"] == [104.0, 101.25, 100.5, 103.0], "elevation 2")
check(all(near(a, 300 + tx) for a in s2["x"]), "x 2")
check(all(near(a, b + ty) for a, b in zip(s2["y"], [200, 202.5, 207, 210])), "y 2 %r" % s2["y"])

sk = doc["skeleton"]
n = 3 if step > 40 else 40 + 10 + 1
check(len(sk["x"]) == n and len(sk["curvi"]) == n, "skeleton length %d" % len(sk["x"]))
check(near(sk["curvi"][-1], 50.0) and near(sk["x"][-1], 110 + tx), "skeleton end")
print("ok")
