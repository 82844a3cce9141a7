"""What importing vorozo gives: docstrings, attributes, the module's exception,
and the refusal to load without numpy."""

import ast
import os
import subprocess
import sys

import pytest

import vorozo
from conftest import run_fresh

SIGNATURES = [
    "r2d_init(filename)",
    "nb_blocks = r2d_nbblocks()",
    "nbx,nby,dx,dy,ox,oy,tx,ty = r2d_hblock(which_block)",
    "nbx,nby = r2d_getsizes(which_block)",
    "waterdepth,qx,qy = r2d_getresults(which,nbx,nby,which_block)",
    "nx,ny = get_nx_ny()",
    "array = get_array(nx,ny)",
    "add_xy(x,y)",
    "write_to_file(filename)",
    "nb = get_nb_vertex()",
    "x,y = get_xy(nb)",
    "read_array(filename)",
]

RESULTS_F = "rank-2 array('f') with bounds (nbx,nby)"

DOCS = {
    "r2d_init": ([("filename", "input string(len=255)")], []),
    "r2d_nbblocks": ([], [("nb_blocks", "int")]),
    "r2d_hblock": ([("which_block", "input int")],
                   [("nbx", "int"), ("nby", "int")]
                   + [(n, "float") for n in ("dx", "dy", "ox", "oy", "tx", "ty")]),
    "r2d_getsizes": ([("which_block", "input int")], [("nbx", "int"), ("nby", "int")]),
    "r2d_getresults": ([(n, "input int") for n in ("which", "nbx", "nby", "which_block")],
                       [("waterdepth", RESULTS_F), ("qx", RESULTS_F), ("qy", RESULTS_F)]),
    "get_nx_ny": ([], [("nx", "int"), ("ny", "int")]),
    "get_array": ([("nx", "input int"), ("ny", "input int")],
                  [("array", "rank-2 array('f') with bounds (nx,ny)")]),
    "add_xy": ([("x", "input float"), ("y", "input float")], []),
    "write_to_file": ([("filename", "input string(len=255)")], []),
    "get_nb_vertex": ([], [("nb", "int")]),
    "get_xy": ([("nb", "input int")],
               [("x", "rank-1 array('d') with bounds (nb)"),
                ("y", "rank-1 array('d') with bounds (nb)")]),
    "read_array": ([("filename", "input string(len=255)")], []),
}


def expected_doc(name, signature):
    arguments, results = DOCS[name]
    doc = "%s\n\nWrapper for ``%s``.\n" % (signature, name)
    for title, items in (("Parameters", arguments), ("Returns", results)):
        if items:
            doc += "\n%s\n%s\n" % (title, "-" * len(title))
            doc += "".join("%s : %s\n" % item for item in items)
    return doc


def test_module_docstring_lists_the_twelve_signatures_in_order():
    lines = vorozo.__doc__.splitlines()
    start = lines.index("Functions:")
    assert lines[start + 1:start + 13] == ["  " + s for s in SIGNATURES]
    assert lines[start + 13] == "."


@pytest.mark.parametrize("signature", SIGNATURES)
def test_function_docstring_is_its_own_then_notes(signature):
    name = signature.split("=")[-1].strip().split("(")[0]
    function = getattr(vorozo, name)
    # no signature line of the binding layer before it
    doc = expected_doc(name, signature)
    assert function.__doc__.startswith(doc)
    notes = function.__doc__[len(doc):]
    assert notes.startswith("\nNotes\n-----\n") and len(notes) > 20
    if "rank-2" in doc:
        assert "x along the first axis and rows from the south" in notes
    assert callable(function)


def test_module_attributes():
    assert vorozo.__f2py_numpy_version__ == "1.21.4"
    assert isinstance(vorozo.__version__, str) and vorozo.__version__
    assert vorozo._vorozo_error is vorozo.error
    assert issubclass(vorozo.error, Exception)
    assert vorozo.error.__module__ == "vorozo" and vorozo.error.__name__ == "error"


def test_import_without_numpy_fails_with_the_module_text():
    code = "import sys; sys.modules['numpy'] = None; import vorozo"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=_env_with_module(), timeout=60)
    assert done.returncode != 0
    last = done.stderr.strip().splitlines()[-1]
    assert last == "ImportError: can't initialize module quorpy (failed to import numpy)"
    # numpy's own messages come first
    assert "numpy" in done.stderr.split("can't initialize")[0]


def test_import_reads_no_file_and_builds_no_object(tmp_path):
    # a fresh module in an empty folder: nothing written, nothing held
    out = run_fresh("""
        import os, vorozo
        print(sorted(os.listdir('.')))
        print(vorozo.get_nb_vertex())
        print(vorozo.r2d_nbblocks())
        try:
            vorozo.get_nx_ny()
        except vorozo.error as e:
            print('error:', e)
    """, cwd=tmp_path)
    lines = out.splitlines()
    assert lines[0] == "[]"
    assert lines[1] == "0"
    assert lines[2] == "0"
    assert lines[3].startswith("error: ")
    assert sorted(p.name for p in tmp_path.iterdir()) == []


@pytest.mark.parametrize("call, text", [
    (lambda: vorozo.get_xy(), "vorozo.get_xy() missing required argument 'nb' (pos 1)"),
    (lambda: vorozo.get_xy(1, 2), "vorozo.get_xy() takes at most 1 argument (2 given)"),
    (lambda: vorozo.get_xy(n=1), "vorozo.get_xy() missing required argument 'nb' (pos 1)"),
    (lambda: vorozo.r2d_nbblocks(1), "vorozo.r2d_nbblocks() takes at most 0 arguments (1 given)"),
    (lambda: vorozo.add_xy(1.0), "vorozo.add_xy() missing required argument 'y' (pos 2)"),
    (lambda: vorozo.r2d_getresults(1, 2, 3),
     "vorozo.r2d_getresults() missing required argument 'which_block' (pos 4)"),
])
def test_every_argument_is_required(call, text):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == text


def _env_with_module():
    import os
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(vorozo.__file__)
    return env


def test_stub_file_beside_the_module_gives_the_twelve_signatures():
    stub = os.path.join(os.path.dirname(vorozo.__file__), "vorozo.pyi")
    assert os.path.exists(stub), "vorozo.pyi is not beside the module"
    tree = ast.parse(open(stub).read())
    stubbed = {f.name: [a.arg for a in f.args.args]
               for f in tree.body if isinstance(f, ast.FunctionDef)}
    expected = {}
    for signature in SIGNATURES:
        call = signature.split("=")[-1].strip()
        name, arguments = call[:-1].split("(")
        expected[name] = [a for a in arguments.split(",") if a]
    assert stubbed == expected
