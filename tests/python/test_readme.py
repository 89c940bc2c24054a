"""The README's Python example runs as written, on the samples scripts/run.sh makes."""
import os
import pathlib
import re
import subprocess
import sys

import numpy as np

import agim
from conftest import AGIM_GEN, EXAMPLES, run

README = EXAMPLES.parent / "README.md"


def readme_example():
    text = README.read_text()
    section = text[text.index("## From Python"):]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_readme_example_runs_as_written(tmp_path):
    # The first model of the sample sequence scripts/run.sh makes, the only one the example reads.
    run(AGIM_GEN, "--out", tmp_path / "samples", "--shapes", "sphere")
    (tmp_path / "example.py").write_text(readme_example())
    # PYTHONPATH=build/python, wherever the test runs from.
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(agim.__file__).parent))
    done = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "(360, 480, 4)" in done.stdout
    before = agim.read(tmp_path / "samples" / "01-sphere.agim")
    after = agim.read(tmp_path / "tall.agim")
    assert len(after) == len(before) == 24
    for p, q in zip(before, after):
        assert np.array_equal(q.positions[..., :2], p.positions[..., :2])
        assert np.array_equal(q.positions[..., 2], p.positions[..., 2] * np.float32(1.5))
