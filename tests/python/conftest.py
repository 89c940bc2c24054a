"""Shared fixtures of the Python module's tests: the tools, small sample models and meshes."""
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(__file__))

AGIM_GEN = os.environ.get("AGIM_GEN", "agim-gen")
AGIM_RENDER = os.environ.get("AGIM_RENDER", "agim-render")
ENGINE_STEPS = os.environ.get("AGIM_ENGINE_STEPS", "engine_steps")
EXAMPLES = pathlib.Path(os.environ.get("AGIM_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples"))


def run(*args):
    """Runs a program, failing the test with its output when it fails; returns its stdout."""
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    assert done.returncode == 0, f"{args} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}"
    return done.stdout


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    """Three sample models of one layout (6 patches, storage level 4, current levels 1 .. 4)."""
    out = tmp_path_factory.mktemp("samples")
    run(AGIM_GEN, "--out", out, "--patches", "1", "--storage-level", "4", "--shapes", "sphere,twisted,bumpy-sphere")
    return sorted(out.glob("*.agim"))


def icosphere(subdivisions, scale=(1.0, 1.0, 1.0), bumps=0.0):
    """A closed genus-0 triangle mesh: the icosahedron split `subdivisions` times onto the unit
    sphere, its radius varied by `bumps` and its axes scaled. Returns float64 vertices (V, 3)
    and int64 faces (F, 3), wound outward."""
    t = (1.0 + 5.0 ** 0.5) / 2.0
    vertices = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
                (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5),
             (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    vertices = [np.array(p, float) / np.linalg.norm(p) for p in vertices]
    for _ in range(subdivisions):
        middle = {}

        def split(a, b):
            key = (min(a, b), max(a, b))
            if key not in middle:
                p = vertices[a] + vertices[b]
                vertices.append(p / np.linalg.norm(p))
                middle[key] = len(vertices) - 1
            return middle[key]

        finer = []
        for a, b, c in faces:
            ab, bc, ca = split(a, b), split(b, c), split(c, a)
            finer += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = finer
    v = np.array(vertices)
    v *= (1.0 + bumps * np.sin(3.0 * v[:, [0]]) * np.cos(2.0 * v[:, [2]]))
    return v * np.array(scale), np.array(faces, dtype=np.int64)


def write_off(path, vertices, faces):
    with open(path, "w") as f:
        f.write(f"OFF\n{len(vertices)} {len(faces)} 0\n")
        for p in vertices:
            f.write("%.17g %.17g %.17g\n" % tuple(p))
        for t in faces:
            f.write("3 %d %d %d\n" % tuple(t))
    return path


@pytest.fixture(scope="session")
def ellipsoid():
    return icosphere(2, (1.0, 0.7, 0.5))


@pytest.fixture(scope="session")
def bumpy():
    return icosphere(2, (0.8, 1.0, 0.6), bumps=0.15)
