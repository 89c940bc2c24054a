"""Mesh conversion and evaluation from arrays and files: the same models and figures as agim-gen,
progress, cancelling, and conversions side by side on threads."""
import re
import threading

import numpy as np
import pytest

import agim
from conftest import AGIM_GEN, run, write_off

OPTIONS = dict(patches=1, storage_level=4, up="z")


@pytest.fixture(scope="module")
def converted(ellipsoid, bumpy, tmp_path_factory):
    """Each mesh converted one after another from arrays, and the ellipsoid by agim-gen."""
    folder = tmp_path_factory.mktemp("meshes")
    off = write_off(folder / "ellipsoid.off", *ellipsoid)
    run(AGIM_GEN, "--out", folder / "gen", "--patches", "1", "--storage-level", "4", "--up", "z", "--from-mesh", off)
    run(AGIM_GEN, "--out", folder / "uniform", "--patches", "1", "--storage-level", "4", "--up", "z", "--uniform",
        "--from-mesh", off)
    shares = []
    return dict(off=off, tool=folder / "gen" / "01-ellipsoid.agim", uniform=folder / "uniform" / "01-ellipsoid.agim",
                shares=shares,
                ellipsoid=agim.convert_mesh(*ellipsoid, **OPTIONS, progress=shares.append),
                bumpy=agim.convert_mesh(*bumpy, **OPTIONS))


def same_samples(a, b):
    return len(a) == len(b) and all(
        p.level == q.level and np.array_equal(p.positions.view(np.uint32), q.positions.view(np.uint32))
        and np.array_equal(p.normals.view(np.uint32), q.normals.view(np.uint32)) for p, q in zip(a, b))


def test_arrays_and_files_convert_as_agim_gen_does(converted, ellipsoid, tmp_path):
    # Storage levels by error (the default), capped at storage_level as --storage-level caps them.
    from_arrays = tmp_path / "arrays.agim"
    agim.write(converted["ellipsoid"], from_arrays)
    assert from_arrays.read_bytes() == converted["tool"].read_bytes()
    # One storage level for every patch, from the file.
    from_file = agim.convert_mesh(converted["off"], **OPTIONS, uniform=True)
    assert from_file.name == str(converted["off"])
    agim.write(from_file, tmp_path / "uniform.agim")
    assert (tmp_path / "uniform.agim").read_bytes() == converted["uniform"].read_bytes()
    assert {p.storage_level for p in from_file} == {4}
    # Storage levels as given: those of the first conversion give it again.
    levels = [p.storage_level for p in converted["ellipsoid"]]
    assert same_samples(agim.convert_mesh(*ellipsoid, **OPTIONS, storage_levels=levels), converted["ellipsoid"])


def test_evaluate_gives_agim_gen_figures(converted, ellipsoid):
    figures = agim.evaluate(*ellipsoid, converted["ellipsoid"], up="z")
    assert set(figures) == {"hausdorff", "spikes", "lost", "flipped", "model_to_mesh_max", "model_to_mesh_rms",
                            "mesh_to_model_max", "mesh_to_model_rms"}
    assert agim.evaluate(converted["off"], converted["ellipsoid"], up="z") == figures
    printed = run(AGIM_GEN, "--evaluate", converted["off"], converted["tool"], "--up", "z")
    shown = dict(re.findall(r"(hausdorff|spikes|lost|flipped) ([0-9.]+) %", printed))
    for name in ("hausdorff", "spikes", "lost", "flipped"):
        assert f"{100 * figures[name]:.2f}" == shown[name]
    assert 0 < figures["hausdorff"] < 0.02 and figures["flipped"] == 0.0


def test_one_thread_every_core_turned_and_mirrored_as_agim_gen_does(converted, ellipsoid, bumpy, tmp_path):
    # The conversion's own threads change nothing in the model (the fixture's used every core).
    assert same_samples(agim.convert_mesh(*bumpy, **OPTIONS, threads=1), converted["bumpy"])
    # turn and flip as --turn and --flip, and the evaluation placing the mesh alike.
    run(AGIM_GEN, "--out", tmp_path, "--patches", "1", "--storage-level", "4", "--up", "z", "--threads", "1",
        "--turn", "30", "--flip", "--from-mesh", converted["off"])
    tool = tmp_path / "01-ellipsoid.agim"
    turned = agim.convert_mesh(*ellipsoid, **OPTIONS, turn=30, flip=True, threads=1)
    agim.write(turned, tmp_path / "turned.agim")
    assert (tmp_path / "turned.agim").read_bytes() == tool.read_bytes()
    figures = agim.evaluate(converted["off"], turned, up="z", turn=30, flip=True, threads=1)
    assert agim.evaluate(*ellipsoid, turned, up="z", turn=30, flip=True) == figures
    printed = run(AGIM_GEN, "--turn", "30", "--flip", "--evaluate", converted["off"], tool, "--up", "z")
    shown = dict(re.findall(r"(hausdorff|spikes|lost|flipped) ([0-9.]+) %", printed))
    assert all(f"{100 * figures[name]:.2f}" == shown[name] for name in shown) and len(shown) == 4
    assert figures["hausdorff"] < 0.02 < agim.evaluate(*ellipsoid, turned, up="z")["hausdorff"]


def test_progress_rises_to_one(converted):
    shares = converted["shares"]
    assert shares == sorted(shares) and shares[-1] == 1.0 and 0.0 < shares[0] < 1.0 and len(shares) >= 4


def test_an_exception_in_progress_stops_the_conversion(ellipsoid):
    shares = []

    def stop(done):
        shares.append(done)
        if done > 0.1:
            raise KeyboardInterrupt("enough")

    with pytest.raises(KeyboardInterrupt, match="enough"):
        agim.convert_mesh(*ellipsoid, **OPTIONS, progress=stop)
    assert shares[-1] < 0.5  # stopped at the first call past 0.1, not at the end


def test_meshes_convert_side_by_side_on_threads(converted, ellipsoid, bumpy):
    results = {}

    def convert(name, mesh):
        results[name] = agim.convert_mesh(*mesh, **OPTIONS)

    threads = [threading.Thread(target=convert, args=item) for item in (("ellipsoid", ellipsoid), ("bumpy", bumpy))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert same_samples(results["ellipsoid"], converted["ellipsoid"])
    assert same_samples(results["bumpy"], converted["bumpy"])


def test_meshes_that_cannot_convert_raise_mesh_error(ellipsoid, tmp_path):
    vertices, faces = ellipsoid
    with pytest.raises(agim.MeshError, match="boundary") as caught:
        agim.convert_mesh(vertices, faces[1:], **OPTIONS)  # a hole
    assert caught.value.filename is None
    text = tmp_path / "text.off"
    text.write_text("this is no mesh\n")
    with pytest.raises(agim.MeshError) as caught:
        agim.convert_mesh(text, **OPTIONS)
    assert caught.value.filename == str(text) and str(text) in str(caught.value)
