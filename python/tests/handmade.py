"""Results sets written byte by byte from the file layouts, independent of the
library's own writers: the header file (".HEAD"), the index file (".RCSR")
and the field files (".RH", ".RUH", ".RVH")."""

import struct
from dataclasses import dataclass, field

import numpy as np

HEADER_WORDS = 598
STEP_HEADER_WORDS = 56
BLOCK_WORDS = 50


@dataclass
class Block:
    nbx: int
    nby: int
    dx: float
    dy: float
    ox: float
    oy: float


@dataclass
class Step:
    number: int
    time: float
    # per block: (h, qx, qy) as (nbx, nby) arrays; a cell is stored where
    # stored[i, j] is true (by default where h is not 0)
    fields: list
    stored: list = field(default_factory=list)


def _records(nbytes, recl):
    return nbytes // recl + (1 if nbytes % recl else 0)


class _RecordFile:
    def __init__(self, recl):
        self.recl = recl
        self.data = bytearray()

    def put(self, record, payload):
        offset = (record - 1) * self.recl
        end = offset + len(payload)
        if len(self.data) < end:
            self.data.extend(b"\0" * (end - len(self.data)))
        self.data[offset:end] = payload


def write_results_set(stem, blocks, steps, precision=4, tx=0.0, ty=0.0,
                      field_recl=1000, rcsr_recl=1000, head_ext=".HEAD",
                      header_precision=None):
    """Writes a results set under stem; returns the header file's name.

    header_precision: the value written in the header's precision word when
    it should differ from precision (0 reads as 4)."""
    nb_blocks = len(blocks)
    wps = STEP_HEADER_WORDS + BLOCK_WORDS * nb_blocks
    head = bytearray()

    def put(offset, payload):
        end = offset + len(payload)
        if len(head) < end:
            head.extend(b"\0" * (end - len(head)))
        head[offset:end] = payload

    stored_precision = precision if header_precision is None else header_precision
    put(0, struct.pack("<iiiii", HEADER_WORDS, STEP_HEADER_WORDS, 0, nb_blocks, BLOCK_WORDS))
    put(20, struct.pack("<ddi", tx, ty, stored_precision))

    rcsr = _RecordFile(rcsr_recl)
    fields = {ext: _RecordFile(field_recl) for ext in (".RH", ".RUH", ".RVH")}
    width = 4 if precision == 4 else 8
    value_type = "<f4" if precision == 4 else "<f8"
    rcsr_next = 1
    field_next = 1

    for n, step in enumerate(steps, start=1):
        s = 4 * (HEADER_WORDS + (n - 1) * wps)
        put(s, struct.pack("<id", step.number, step.time))
        for k, block in enumerate(blocks, start=1):
            h, qx, qy = (np.asarray(a, dtype=np.float64) for a in step.fields[k - 1])
            mask = step.stored[k - 1] if step.stored else (h != 0)
            mask = np.asarray(mask, dtype=bool)
            rows, cp = [], [1]
            order = []
            for j in range(block.nby):
                for i in range(block.nbx):
                    if mask[i, j]:
                        rows.append(i + 1)
                        order.append((i, j))
                cp.append(len(rows) + 1)
            v = len(rows)
            # index: row indices, then column pointers on the next record
            rcsr_record = rcsr_next
            rcsr.put(rcsr_record, struct.pack("<%di" % v, *rows))
            r2 = rcsr_record + _records(4 * v, rcsr_recl)
            rcsr.put(r2, struct.pack("<%di" % len(cp), *cp))
            rcsr_next = r2 + _records(4 * len(cp), rcsr_recl)
            # fields: all at one record, the counter moved once
            field_record = field_next
            for ext, values in zip((".RH", ".RUH", ".RVH"), (h, qx, qy)):
                data = np.array([values[i, j] for i, j in order], dtype=value_type)
                fields[ext].put(field_record, data.tobytes())
            field_next = field_record + _records(v * width, field_recl)
            b = s + 4 * (STEP_HEADER_WORDS + (k - 1) * BLOCK_WORDS)
            put(b, struct.pack("<iiiiiii", field_record, field_recl, rcsr_record, rcsr_recl,
                               v, block.nbx, block.nby))
            put(b + 28, struct.pack("<ffff", block.dx, block.dy, block.ox, block.oy))
            put(b + 44, struct.pack("<ii", 1, 1))

    header_name = stem + head_ext
    with open(header_name, "wb") as f:
        f.write(head)
    with open(stem + ".RCSR", "wb") as f:
        f.write(rcsr.data)
    for ext, data in fields.items():
        with open(stem + ext, "wb") as f:
            f.write(data.data)
    return header_name


def dam_break_like(block, n_steps, seed=0):
    """Per-step (h, qx, qy) fields of one block with some dry cells."""
    rng = np.random.default_rng(seed)
    out = []
    for n in range(n_steps):
        h = rng.uniform(0.0, 2.0, (block.nbx, block.nby))
        h[rng.uniform(size=h.shape) < 0.3] = 0.0
        qx = np.where(h > 0, rng.normal(size=h.shape), 0.0)
        qy = np.where(h > 0, rng.normal(size=h.shape), 0.0)
        out.append((np.where(h > 0, h + 0.1 * n, 0.0), qx, qy))
    return out


def as_stored(values, precision=4):
    """What a reader returns: the stored 4- or 8-byte values as 4-byte reals."""
    stored = np.asarray(values, dtype=np.float32 if precision == 4 else np.float64)
    return stored.astype(np.float32)

