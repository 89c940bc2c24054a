"""The collection example on a local Dask cluster of two workers: every mesh gets its line, a bad
mesh does not stop the others, and a rerun skips the models already whole."""
import subprocess
import sys

import numpy as np

import agim
from conftest import EXAMPLES, icosphere, write_off

OPTIONS = ["--workers", "2", "--patches", "1", "--storage-level", "3", "--up", "z"]


def convert_collection(meshes, models):
    done = subprocess.run([sys.executable, str(EXAMPLES / "convert_collection.py"), str(meshes), str(models), *OPTIONS],
                          capture_output=True, text=True, timeout=300)
    lines = {line.split()[1].rstrip(":"): line.split()[0] for line in done.stdout.splitlines()}
    return done, lines


def test_a_folder_converts_on_a_local_cluster(tmp_path):
    meshes, models = tmp_path / "meshes", tmp_path / "models"
    (meshes / "more").mkdir(parents=True)
    ellipsoid = icosphere(1, (1.0, 0.7, 0.5))
    write_off(meshes / "ellipsoid.off", *ellipsoid)
    write_off(meshes / "more" / "bumpy.off", *icosphere(1, (0.8, 1.0, 0.6), bumps=0.15))
    vertices, faces = icosphere(1)
    write_off(meshes / "open.off", vertices, faces[2:])  # a surface with a hole
    (meshes / "notes.txt").write_text("not a mesh")

    done, lines = convert_collection(meshes, models)
    assert done.returncode == 1, done.stderr  # one mesh failed
    good, bumpy, bad = str(meshes / "ellipsoid.off"), str(meshes / "more" / "bumpy.off"), str(meshes / "open.off")
    assert lines == {good: "ok", bumpy: "ok", bad: "FAIL"}, done.stdout
    assert "boundary" in done.stdout and "hausdorff" in done.stdout
    assert "3 meshes: 2 converted, 0 already whole, 1 failed" in done.stderr
    # The files are what agim.convert_mesh makes of the meshes.
    direct = agim.convert_mesh(*ellipsoid, patches=1, storage_level=3, up="z")
    written = agim.read(models / "ellipsoid.agim")
    for p, q in zip(written, direct):
        assert np.array_equal(p.positions, q.positions) and p.level == q.level
    assert (models / "more" / "bumpy.agim").exists() and not (models / "open.agim").exists()

    # A rerun: the whole models are skipped, a spoiled one is made again, the bad mesh fails again.
    spoiled = models / "more" / "bumpy.agim"
    whole = spoiled.read_bytes()
    spoiled.write_bytes(whole[: len(whole) // 2])
    done, lines = convert_collection(meshes, models)
    assert done.returncode == 1
    assert lines == {good: "skip", bumpy: "ok", bad: "FAIL"}, done.stdout
    assert spoiled.read_bytes() == whole
