"""Parses a 2-D finite-volume mesh's binary state with struct alone.

Usage: binary_state_reader.py STATE OUT: one line per item, "name: values"
with Python's repr of each number. Every record's two length words must
agree and the file must end after the last border block."""
import struct
import sys


class Records:
    def __init__(self, data):
        self.data, self.at = data, 0

    def next(self, fmt):
        (n,) = struct.unpack_from("<I", self.data, self.at)
        payload = self.data[self.at + 4 : self.at + 4 + n]
        (m,) = struct.unpack_from("<I", self.data, self.at + 4 + n)
        if n != m or len(payload) != n or struct.calcsize("<" + fmt) != n:
            raise ValueError(f"record at {self.at}: {n} / {m} bytes for {fmt}")
        self.at += 8 + n
        return list(struct.unpack("<" + fmt, payload))

    def count(self):
        return self.next("i")[0]

    def rows(self, fmt):
        return [self.next(fmt) for _ in range(self.count())]


def flag(byte):
    if byte not in (0, 0xFF):
        raise ValueError(f"flag byte {byte}")
    return byte == 0xFF


def main():
    r = Records(open(sys.argv[1], "rb").read())
    state = {
        "m1": r.next("bbb"),
        "m2": r.next("bbbb"),
        "m3": r.next("bbb"),
        "rk": [v for (v,) in r.rows("d")],
        "nodes": [],
        "borders": [],
    }
    for _ in range(r.count()):
        i, j = r.next("ii")
        position, list_index, counted = r.next("iiB")
        celerity, wet = r.next("dB")
        state["nodes"].append({
            "cell": [i, j],
            "position": position,
            "list_index": list_index,
            "counted": flag(counted),
            "celerity": celerity,
            "wet": flag(wet),
            "unknowns": r.rows("ddd"),
            "auxiliary": [v for (v,) in r.rows("d")],
            "references": r.count(),
        })
    for _ in range(r.count()):
        state["borders"].append({
            "position": r.next("i")[0],
            "cells": r.next("iiii"),
            "unknowns": r.rows("ddd"),
            "coefficients": [v for (v,) in r.rows("d")],
            "fluxes": [v for (v,) in r.rows("d")],
            "extra": r.rows("ddd"),
        })
    if r.at != len(r.data):
        raise ValueError(f"{len(r.data) - r.at} bytes after the last block")
    with open(sys.argv[2], "w") as out:
        for key in ("m1", "m2", "m3", "rk"):
            out.write(f"{key}: {state[key]}\n")
        for n, node in enumerate(state["nodes"], 1):
            for key in ("cell", "position", "list_index", "counted", "celerity", "wet",
                        "unknowns", "auxiliary", "references"):
                out.write(f"node {n} {key}: {node[key]}\n")
        for n, border in enumerate(state["borders"], 1):
            for key in ("position", "cells", "unknowns", "coefficients", "fluxes", "extra"):
                out.write(f"border {n} {key}: {border[key]}\n")


main()
