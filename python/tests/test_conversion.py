"""Argument conversion of the module's functions: every rule and text, as tables
of cases. Values are observed through the polyline (add_xy, get_xy) and the
file names through write_to_file, which creates the file it is given."""

import math
import os
import pathlib

import numpy as np
import pytest

import vorozo

NB_TEXT = "vorozo.get_xy() 1st argument (nb) can't be converted to int"
X_TEXT = "vorozo.add_xy() 1st argument (x) can't be converted to double"
Y_TEXT = "vorozo.add_xy() 2nd argument (y) can't be converted to double"


class Sequence:
    """A sequence that is not a list: only __len__ and __getitem__."""

    def __init__(self, *items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


class BadStr:
    def __str__(self):
        raise KeyError("no text")


class Intlike:
    def __index__(self):
        return 7


@pytest.fixture(scope="module")
def vertices():
    """At least 10 vertices on the module's polyline, so get_xy(n) shows n."""
    while vorozo.get_nb_vertex() < 10:
        vorozo.add_xy(0.0, 0.0)


recursive_list = []
recursive_list.append(recursive_list)

INT_CASES = [
    # (argument, converted value)
    (3, 3),
    (True, 1),
    (False, 0),
    (np.int64(4), 4),
    (np.int32(5), 5),
    (Intlike(), 7),
    (2.9, 2),        # int() truncates
    (-0.5, 0),
    (np.float32(6.99), 6),
    ("8", 8),        # int() reads text
    (" 9 ", 9),
    (b"7", 7),
    (5 + 9j, 5),     # the real part
    (complex(2.5, -1), 2),
    ([4, 99], 4),    # the first item
    ((6,), 6),
    ([[3]], 3),
    (["5"], 5),
    (Sequence(2, 1), 2),
    (np.array([9, 1]), 9),
    (np.array(7), 7),
]


@pytest.mark.parametrize("argument, value", INT_CASES)
def test_int_argument_conversion(vertices, argument, value):
    x, y = vorozo.get_xy(argument)
    assert len(x) == value and len(y) == value


@pytest.mark.parametrize("argument", [2**31, -2**31 - 1, 2**64, 10**30, np.int64(2**40)])
def test_int_beyond_32_bits_is_overflow_error(argument):
    with pytest.raises(OverflowError):
        vorozo.get_xy(argument)


def test_int_limit_of_32_bits_converts(vertices):
    # the lowest int passes conversion and fails later, as a size
    with pytest.raises(ValueError, match="hidden `x'"):
        vorozo.get_xy(-2**31)


INT_FAILURES = [
    # (argument, exception type raised with the function's text)
    (None, TypeError),
    ("x", ValueError),
    ("1.5", ValueError),
    ("", ValueError),
    (b"", ValueError),
    (float("nan"), ValueError),
    (float("inf"), OverflowError),
    ([], IndexError),
    ((), IndexError),
    ([None], TypeError),
    ([[]], IndexError),
    ({}, TypeError),
    ({1: 2}, TypeError),
    (object(), TypeError),
    (complex(float("nan"), 0), ValueError),
    ([2**40], OverflowError),   # a failing item: the function's text
    (recursive_list, RecursionError),
]


@pytest.mark.parametrize("argument, error", INT_FAILURES)
def test_int_argument_failures(argument, error):
    with pytest.raises(error) as e:
        vorozo.get_xy(argument)
    assert str(e.value) == NB_TEXT
    assert type(e.value) is error


@pytest.mark.parametrize("function, arguments, text", [
    (vorozo.r2d_hblock, ("a",), "vorozo.r2d_hblock() 1st argument (which_block) can't be converted to int"),
    (vorozo.r2d_getsizes, ("",), "vorozo.r2d_getsizes() 1st argument (which_block) can't be converted to int"),
    (vorozo.get_array, ("a", 1), "vorozo.get_array() 1st argument (nx) can't be converted to int"),
    (vorozo.get_array, (1, "a"), "vorozo.get_array() 2nd argument (ny) can't be converted to int"),
    (vorozo.get_xy, ("a",), NB_TEXT),
    (vorozo.add_xy, ("a", 1), X_TEXT),
    (vorozo.add_xy, (1, "a"), Y_TEXT),
    # r2d_getresults converts nbx, nby, which, which_block, in that order
    (vorozo.r2d_getresults, ("a", "b", "c", "d"),
     "vorozo.r2d_getresults() 2nd argument (nbx) can't be converted to int"),
    (vorozo.r2d_getresults, ("a", 1, "c", "d"),
     "vorozo.r2d_getresults() 3rd argument (nby) can't be converted to int"),
    (vorozo.r2d_getresults, ("a", 1, 1, "d"),
     "vorozo.r2d_getresults() 1st argument (which) can't be converted to int"),
    (vorozo.r2d_getresults, (1, 1, 1, "d"),
     "vorozo.r2d_getresults() 4th argument (which_block) can't be converted to int"),
])
def test_texts_name_function_position_argument_and_type(function, arguments, text):
    with pytest.raises(ValueError) as e:
        function(*arguments)
    assert str(e.value) == text


def test_keywords_convert_like_positions():
    with pytest.raises(ValueError) as e:
        vorozo.r2d_getresults(which_block="d", nby="c", nbx="b", which="a")
    assert str(e.value) == "vorozo.r2d_getresults() 2nd argument (nbx) can't be converted to int"


def test_failed_conversion_keeps_python_error_as_cause():
    with pytest.raises(ValueError) as e:
        vorozo.get_xy("x")
    assert isinstance(e.value.__cause__, ValueError)
    assert "invalid literal" in str(e.value.__cause__)


DOUBLE_CASES = [
    (1.25, 1.25),
    (3, 3.0),
    (True, 1.0),
    (2**53 + 1, float(2**53 + 1)),
    (np.float32(0.1), float(np.float32(0.1))),
    (np.int64(-4), -4.0),
    ("2.5", 2.5),
    (" -1e3 ", -1000.0),
    ("inf", math.inf),
    (b"0.5", 0.5),
    (3 - 4j, 3.0),
    ([5.5, 1.0], 5.5),
    ((7,), 7.0),
    (np.array([1.5, 2.5]), 1.5),
    (Sequence("6.5"), 6.5),
]


@pytest.mark.parametrize("argument, value", DOUBLE_CASES)
def test_float_argument_conversion(argument, value):
    vorozo.add_xy(argument, -value)
    n = vorozo.get_nb_vertex()
    x, y = vorozo.get_xy(n)
    assert x[-1] == value and y[-1] == -value


def test_float_nan_is_a_value():
    vorozo.add_xy("nan", 0)
    x, _ = vorozo.get_xy(vorozo.get_nb_vertex())
    assert math.isnan(x[-1])


DOUBLE_FAILURES = [
    (None, TypeError),
    ("x", ValueError),
    ("", ValueError),
    ([], IndexError),
    ({}, TypeError),
    (10**400, OverflowError),
    ([None], TypeError),
    (recursive_list, RecursionError),
]


@pytest.mark.parametrize("argument, error", DOUBLE_FAILURES)
def test_float_argument_failures(argument, error):
    n = vorozo.get_nb_vertex()
    with pytest.raises(error) as e:
        vorozo.add_xy(argument, 0.0)
    assert str(e.value) == X_TEXT and type(e.value) is error
    with pytest.raises(error) as e:
        vorozo.add_xy(0.0, argument)
    assert str(e.value) == Y_TEXT
    assert vorozo.get_nb_vertex() == n  # nothing was called


# ---- Output arrays -----------------------------------------------------------

@pytest.mark.parametrize("call, output", [
    (lambda: vorozo.get_array(-1, 3), "array"),
    (lambda: vorozo.get_array(2, -3), "array"),
    (lambda: vorozo.get_xy(-1), "x"),
    (lambda: vorozo.r2d_getresults(1, -1, 1, 1), "waterdepth"),
    (lambda: vorozo.r2d_getresults(1, 1, -1, 1), "waterdepth"),
])
def test_negative_size_fails_on_the_output_and_calls_nothing(call, output):
    # no array is read and no block exists in this process for these calls,
    # so reaching the library would raise vorozo.error instead
    with pytest.raises(ValueError) as e:
        call()
    assert type(e.value) is ValueError
    assert "`%s'" % output in str(e.value)
    assert isinstance(e.value.__cause__, ValueError)
    assert "negative dimensions" in str(e.value.__cause__)


def test_huge_output_is_numpy_error_naming_the_output():
    with pytest.raises((MemoryError, ValueError)) as e:
        vorozo.get_array(2**31 - 1, 2**31 - 1)
    assert "`array'" in str(e.value)


# ---- File names --------------------------------------------------------------

def written_name(tmp_path, argument):
    """Writes the polyline under the converted name; returns the new file."""
    before = set(os.listdir(tmp_path))
    vorozo.write_to_file(argument)
    after = set(os.listdir(tmp_path))
    created = after - before
    assert len(created) == 1, created
    return created.pop()


@pytest.mark.parametrize("make, name", [
    (lambda d: str(d / "plain.vec"), "plain.vec"),
    (lambda d: str(d / "blank.vec") + "   ", "blank.vec"),
    (lambda d: os.fsencode(str(d / "bytes.vec")), "bytes.vec"),
    (lambda d: d / "path.vec", "path.vec"),  # str() of any other object
    (lambda d: np.array(os.fsencode(str(d / "array.vec"))), "array.vec"),
    (lambda d: np.frombuffer(os.fsencode(str(d / "chars.vec")) + b"\0rest", dtype="S1"),
     "chars.vec"),
    (lambda d: str(d / "nul.vec") + "\0after", "nul.vec"),
    (lambda d: os.fsencode(str(d)) + "/caf\u00e9.vec".encode("utf-8"), "caf\u00e9.vec"),
])
def test_filename_forms(tmp_path, make, name):
    vorozo.add_xy(1.0, 2.0)
    assert written_name(tmp_path, make(tmp_path)) == name


def test_filename_is_cut_after_255_characters(tmp_path):
    vorozo.add_xy(1.0, 2.0)
    # a folder deep enough that the name runs past 255 characters
    folder = tmp_path
    while len(str(folder)) < 200:
        folder = folder / ("d" * 20)
    folder.mkdir(parents=True)
    name = str(folder / "v") + "x" * 300
    assert len(name) > 300
    vorozo.write_to_file(name)
    files = os.listdir(folder)
    assert len(files) == 1
    assert str(folder / files[0]) == name[:255]


class Named:
    def __str__(self):
        return self.text

    def __init__(self, text):
        self.text = text


@pytest.mark.parametrize("function", ["r2d_init", "write_to_file", "read_array"])
@pytest.mark.parametrize("argument, error", [
    ("caf\ud800", vorozo.error),
    (Named("\ud800t\u00e9"), vorozo.error),
    (BadStr(), KeyError),
    (np.frombuffer(b"abcdef", dtype="S1")[::2], ValueError),
    (np.zeros((3, 4), dtype="S1", order="F"), ValueError),
])
def test_filename_failures(function, argument, error):
    text = "failed in converting 1st argument `filename' of vorozo.%s to C string" % function
    with pytest.raises(error) as e:
        getattr(vorozo, function)(argument)
    assert type(e.value) is error
    assert text in str(e.value)


def test_none_is_an_empty_name():
    # an empty name reaches the library, which cannot create such a file
    with pytest.raises(vorozo.error):
        vorozo.write_to_file(None)
    with pytest.raises(vorozo.error):
        vorozo.read_array(None)


def test_pathlike_and_str_reach_the_same_file(tmp_path):
    vorozo.add_xy(3.0, 4.0)
    vorozo.write_to_file(pathlib.Path(tmp_path) / "a.vec")
    first = (tmp_path / "a.vec").read_bytes()
    vorozo.write_to_file(str(tmp_path / "b.vec"))
    assert (tmp_path / "b.vec").read_bytes() == first
