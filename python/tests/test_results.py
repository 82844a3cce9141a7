"""The r2d_* functions on results sets whose bytes are written here from the
file layouts (handmade.py), not by the library's writers."""

import os
import struct

import numpy as np
import pytest

import vorozo
from handmade import Block, Step, as_stored, dam_break_like, write_results_set

BLOCKS = [Block(4, 3, 0.1, 0.2, 10.5, -3.25), Block(2, 5, 1.0 / 3.0, 0.7, 1e5 + 0.1, 2e5)]
TX, TY = 123456.789, -98765.4321


def make_set(stem, blocks=BLOCKS, n_steps=3, precision=4, **kwargs):
    per_block = [dam_break_like(b, n_steps, seed=k) for k, b in enumerate(blocks)]
    steps = [Step(10 * (n + 1), 0.5 * n, [per_block[k][n] for k in range(len(blocks))])
             for n in range(n_steps)]
    write_results_set(stem, blocks, steps, precision=precision, tx=TX, ty=TY, **kwargs)
    return steps


@pytest.fixture
def simulation(tmp_path):
    steps = make_set(str(tmp_path / "simul"))
    vorozo.r2d_init(str(tmp_path / "simul"))
    return steps


def check_results(arrays, expected, nbx, nby, precision=4):
    for got, want in zip(arrays, expected):
        assert got.dtype == np.float32
        assert got.shape == (nbx, nby)
        assert got.flags.f_contiguous and got.flags.owndata
        np.testing.assert_array_equal(got, as_stored(want, precision)[:nbx, :nby])


def test_blocks_sizes_and_headers(simulation):
    assert vorozo.r2d_nbblocks() == 2
    for k, b in enumerate(BLOCKS, start=1):
        assert vorozo.r2d_getsizes(k) == (b.nbx, b.nby)
        header = vorozo.r2d_hblock(which_block=k)
        assert header[:2] == (b.nbx, b.nby)
        # the 4-byte reals of the block record, widened exactly
        assert header[2:6] == tuple(float(np.float32(v)) for v in (b.dx, b.dy, b.ox, b.oy))
        assert all(type(v) is float for v in header[2:])
        assert header[6:] == (TX, TY)
    assert vorozo.r2d_hblock(1)[2] == 0.10000000149011612


def test_every_step_of_every_block(simulation):
    for n, step in enumerate(simulation, start=1):
        for k, b in enumerate(BLOCKS, start=1):
            arrays = vorozo.r2d_getresults(n, b.nbx, b.nby, k)
            check_results(arrays, step.fields[k - 1], b.nbx, b.nby)


def test_which_minus_one_is_the_last_step(simulation):
    last = simulation[-1]
    for k, b in enumerate(BLOCKS, start=1):
        check_results(vorozo.r2d_getresults(-1, b.nbx, b.nby, k), last.fields[k - 1], b.nbx, b.nby)
    # keywords in any order
    h, qx, qy = vorozo.r2d_getresults(which_block=1, nby=3, nbx=4, which=-1)
    np.testing.assert_array_equal(h, as_stored(last.fields[0][0]))


@pytest.mark.parametrize("nbx, nby", [(1, 1), (3, 2), (4, 1), (1, 3), (0, 3), (4, 0)])
def test_first_rows_of_the_first_columns(simulation, nbx, nby):
    check_results(vorozo.r2d_getresults(2, nbx, nby, 1), simulation[1].fields[0], nbx, nby)


def test_step_storing_no_cell_gives_zeros(tmp_path):
    block = Block(3, 2, 1.0, 1.0, 0.0, 0.0)
    wet = dam_break_like(block, 1)[0]
    steps = [Step(1, 0.0, [wet]), Step(2, 1.0, [wet], stored=[np.zeros((3, 2), bool)])]
    write_results_set(str(tmp_path / "dry"), [block], steps)
    vorozo.r2d_init(str(tmp_path / "dry"))
    for a in vorozo.r2d_getresults(2, 3, 2, 1):
        assert a.shape == (3, 2) and not a.any()
    check_results(vorozo.r2d_getresults(1, 3, 2, 1), wet, 3, 2)


def test_double_precision_set_gives_its_values_as_4_byte_reals(tmp_path):
    steps = make_set(str(tmp_path / "dbl"), precision=8)
    vorozo.r2d_init(str(tmp_path / "dbl"))
    for k, b in enumerate(BLOCKS, start=1):
        check_results(vorozo.r2d_getresults(-1, b.nbx, b.nby, k), steps[-1].fields[k - 1],
                      b.nbx, b.nby, precision=8)
        # a part of the block
        check_results(vorozo.r2d_getresults(-1, b.nbx - 1, b.nby - 1, k), steps[-1].fields[k - 1],
                      b.nbx - 1, b.nby - 1, precision=8)


def test_precision_word_0_reads_as_4(tmp_path):
    steps = make_set(str(tmp_path / "p0"), header_precision=0)
    vorozo.r2d_init(str(tmp_path / "p0"))
    check_results(vorozo.r2d_getresults(1, 4, 3, 1), steps[0].fields[0], 4, 3)


def test_other_record_lengths(tmp_path):
    # entries spanning several records, and records of a few bytes
    steps = make_set(str(tmp_path / "recl"), field_recl=12, rcsr_recl=8)
    vorozo.r2d_init(str(tmp_path / "recl"))
    for n, step in enumerate(steps, start=1):
        check_results(vorozo.r2d_getresults(n, 2, 5, 2), step.fields[1], 2, 5)


# ---- Stem search ---------------------------------------------------------------

def one_block_set(stem, nbx):
    """A set told apart by the size of its only block."""
    make_set(stem, blocks=[Block(nbx, 2, 1.0, 1.0, 0.0, 0.0)], n_steps=1)


@pytest.mark.parametrize("name, nbx", [
    ("D", 11),                 # the folder: D/bloc1
    ("D/", 11),
    ("D/results.txt", 11),     # a file in the folder: its folder's bloc1
    ("D/missing", 11),
    ("D/own", 13),             # a name with its own header wins
    ("S", 12),                 # a folder holding only simul
    ("'D/own'  ", 13),         # quotes and blanks around the name go
])
def test_stem_search(tmp_path, name, nbx):
    (tmp_path / "D").mkdir()
    (tmp_path / "S").mkdir()
    (tmp_path / "D" / "results.txt").write_text("not results\n")
    one_block_set(str(tmp_path / "D" / "bloc1"), 11)
    one_block_set(str(tmp_path / "D" / "simul"), 12)
    one_block_set(str(tmp_path / "S" / "simul"), 12)
    one_block_set(str(tmp_path / "D" / "own"), 13)
    name = name.replace("D", str(tmp_path / "D"), 1).replace("S", str(tmp_path / "S"), 1) \
        if not name.startswith("'") else "'" + str(tmp_path) + "/" + name[1:]
    vorozo.r2d_init(name)
    assert vorozo.r2d_getsizes(1) == (nbx, 2)


def test_stem_search_finds_lower_case_head(tmp_path):
    (tmp_path / "L").mkdir()
    make_set(str(tmp_path / "L" / "bloc1"), blocks=[Block(7, 1, 1.0, 1.0, 0.0, 0.0)],
             n_steps=2, head_ext=".head")
    vorozo.r2d_init(str(tmp_path / "L"))
    assert vorozo.r2d_getsizes(1) == (7, 1)
    assert vorozo.r2d_getresults(-1, 7, 1, 1)[0].shape == (7, 1)


def test_stem_of_a_name_cut_after_255_characters(tmp_path):
    folder = tmp_path
    while len(str(folder)) < 200:
        folder = folder / ("r" * 20)
    folder.mkdir(parents=True)
    stem = str(folder / "s")
    stem += "t" * (255 - len(stem))
    one_block_set(stem, 9)
    vorozo.r2d_init(stem + "u" * 45)
    assert vorozo.r2d_getsizes(1) == (9, 2)


def test_stem_with_non_ascii_bytes(tmp_path):
    folder = os.fsencode(str(tmp_path)) + "/\u00e9t\u00e9".encode("utf-8")
    os.mkdir(folder)
    one_block_set(os.fsdecode(folder) + "/bloc1", 6)
    vorozo.r2d_init(folder)
    assert vorozo.r2d_getsizes(1) == (6, 2)


# ---- Missing and empty header files -----------------------------------------------

def test_no_or_empty_header_file_in_a_fresh_module(fresh, tmp_path):
    (tmp_path / "empty.HEAD").write_bytes(b"")
    out = fresh("""
        import vorozo
        vorozo.r2d_init('missing')
        print(vorozo.r2d_nbblocks())
        vorozo.r2d_init('empty')
        print(vorozo.r2d_nbblocks())
        for call in (lambda: vorozo.r2d_hblock(1), lambda: vorozo.r2d_getsizes(1),
                     lambda: vorozo.r2d_getresults(-1, 1, 1, 1)):
            try:
                call()
            except vorozo.error as e:
                print(e)
    """, cwd=tmp_path)
    assert out.splitlines() == [
        "0",
        "0",
        "r2d_hblock: which_block = 1 is outside 1 to 0, the blocks of the results set",
        "r2d_getsizes: which_block = 1 is outside 1 to 0, the blocks of the results set",
        'r2d_getresults: no step is stored under the stem "empty"',
    ]


def test_no_or_empty_header_file_keeps_the_blocks_held(simulation, tmp_path):
    assert vorozo.r2d_nbblocks() == 2
    vorozo.r2d_init(str(tmp_path / "nothing"))
    assert vorozo.r2d_nbblocks() == 2
    assert vorozo.r2d_getsizes(2) == (2, 5)
    (tmp_path / "empty.HEAD").write_bytes(b"")
    vorozo.r2d_init(str(tmp_path / "empty"))
    assert vorozo.r2d_nbblocks() == 2


# ---- Out of range and corrupted sets --------------------------------------------------

@pytest.mark.parametrize("call, text", [
    (lambda: vorozo.r2d_hblock(0), "which_block = 0 is outside 1 to 2"),
    (lambda: vorozo.r2d_hblock(3), "which_block = 3 is outside 1 to 2"),
    (lambda: vorozo.r2d_getsizes(-1), "which_block = -1 is outside 1 to 2"),
    (lambda: vorozo.r2d_getresults(1, 1, 1, 3), "block 3 is outside 1 to 2"),
    (lambda: vorozo.r2d_getresults(0, 1, 1, 1), "step 0 is outside 1 to 3"),
    (lambda: vorozo.r2d_getresults(4, 1, 1, 1), "step 4 is outside 1 to 3"),
    (lambda: vorozo.r2d_getresults(-2, 1, 1, 1), "step -2 is outside 1 to 3"),
    (lambda: vorozo.r2d_getresults(1, 5, 3, 1), "nbx = 5 is above the 4 cells of block 1 along x"),
    (lambda: vorozo.r2d_getresults(1, 2, 6, 2), "nby = 6 is above the 5 cells of block 2 along y"),
])
def test_out_of_range_raises_vorozo_error(simulation, call, text):
    with pytest.raises(vorozo.error) as e:
        call()
    assert text in str(e.value)


def corrupt(stem, change):
    change(stem)


def truncate(name, size):
    def do(stem):
        with open(stem + name, "r+b") as f:
            f.truncate(size)
    return do


def remove(name):
    return lambda stem: os.remove(stem + name)


def poke(name, offset, fmt, value):
    def do(stem):
        with open(stem + name, "r+b") as f:
            f.seek(offset)
            f.write(struct.pack(fmt, value))
    return do


B11 = 4 * (598 + 56)  # block 1 record of step 1

CORRUPTIONS = [
    ("missing .RH", remove(".RH")),
    ("missing .RVH", remove(".RVH")),
    ("missing .RCSR", remove(".RCSR")),
    ("short .RUH", truncate(".RUH", 8)),
    ("short .RCSR", truncate(".RCSR", 4)),
    ("header of 40 bytes", truncate(".HEAD", 40)),
    ("row index beyond the block", poke(".RCSR", 0, "<i", 99)),
    ("column pointers not from 1", poke(".RCSR", 1000, "<i", 5)),
    ("negative value count", poke(".HEAD", B11 + 16, "<i", -3)),
    ("value count beyond the files", poke(".HEAD", B11 + 16, "<i", 10**6)),
    ("record length 0", poke(".HEAD", B11 + 4, "<i", 0)),
    ("block words 0", poke(".HEAD", 16, "<i", 0)),
    ("step header words negative", poke(".HEAD", 4, "<i", -56)),
    ("largest value count", poke(".HEAD", B11 + 16, "<i", 2**31 - 1)),
]


@pytest.mark.parametrize("what, change", CORRUPTIONS, ids=[c[0] for c in CORRUPTIONS])
def test_corrupted_sets_raise_vorozo_error(tmp_path, what, change):
    stem = str(tmp_path / "bad")
    make_set(stem, n_steps=1)
    change(stem)
    vorozo.r2d_init(stem)
    with pytest.raises(vorozo.error):
        vorozo.r2d_nbblocks()
        vorozo.r2d_getresults(1, 1, 1, 1)


def test_window_of_a_huge_block_reads_only_its_cells(tmp_path):
    stem = str(tmp_path / "huge")
    steps = make_set(stem, n_steps=1)
    # block 1 claims 2**30 x 3 cells; its 4 x 3 stored cells stay where they were
    poke(".HEAD", B11 + 20, "<i", 2**30)(stem)
    vorozo.r2d_init(stem)
    assert vorozo.r2d_getsizes(1) == (2**30, 3)
    check_results(vorozo.r2d_getresults(1, 4, 3, 1), steps[0].fields[0], 4, 3)
