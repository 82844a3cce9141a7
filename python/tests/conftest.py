"""Shared helpers of the module's tests.

The module keeps its state for the life of the process, so a test that needs
a fresh module runs its code in a new interpreter (run_fresh)."""

import os
import subprocess
import sys
import textwrap

import pytest

sys.path.insert(0, os.path.dirname(__file__))

try:
    import vorozo  # noqa: F401
except ImportError as e:  # pragma: no cover - a setup fault, not a test result
    raise ImportError(
        "the vorozo module is not importable: build the target 'vorozo' and put "
        "<build>/python on PYTHONPATH (scripts/test does both)") from e


def run_fresh(code, cwd=None, env=None):
    """Runs code in a new interpreter importing the same vorozo; returns its
    standard output. Fails the test with its error output when it fails."""
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(vorozo.__file__), os.path.dirname(__file__)]
        + ([full_env["PYTHONPATH"]] if full_env.get("PYTHONPATH") else []))
    if env:
        full_env.update(env)
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], cwd=cwd, env=full_env,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        pytest.fail("fresh interpreter failed (%d):\n%s%s" % (done.returncode, done.stdout,
                                                             done.stderr))
    return done.stdout


@pytest.fixture
def fresh():
    return run_fresh
