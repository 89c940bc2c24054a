"""Models as arrays: reading, writing, views of the model's memory, the empty layout, summaries."""
import gc
import re

import numpy as np
import pytest

import agim
from conftest import AGIM_GEN, run


def bits(array):
    return np.ascontiguousarray(array).view(np.uint32)


def test_round_trip_through_arrays_is_bit_for_bit(samples, tmp_path):
    # Every sample of a file copied through arrays into the empty layout of the same shape, then
    # written: the same file, byte for byte (so also the same layout, levels and codes).
    for path in samples:
        source = agim.read(path)
        target = agim.cube_sphere(patches=1, storage_level=4, level_spread=3)
        assert len(target) == len(source)
        for s, t in zip(source, target):
            assert (t.id, t.level, t.storage_level, t.neighbours, t.orientations) == (
                s.id, s.level, s.storage_level, s.neighbours, s.orientations)
            t.positions[...] = s.positions
            t.normals[...] = s.normals
        out = tmp_path / path.name
        agim.write(target, out)
        assert out.read_bytes() == path.read_bytes()


def test_awkward_floats_survive_write_and_read(tmp_path):
    model = agim.cube_sphere(patches=1, storage_level=3)
    rng = np.random.default_rng(7)
    special = np.array([0.0, -0.0, 1e-45, -1e-45, 1.1754942e-38, 3.4028235e38, -3.4028235e38, 0.1, 1 / 3,
                        16777217.0, 2.0 ** -149, 123456.789], np.float32)
    expected = []
    for patch in model:
        raw = rng.integers(0, 2 ** 32, size=(patch.size, patch.size, 3), dtype=np.uint64).astype(np.uint32)
        values = raw.view(np.float32)
        values[~np.isfinite(values)] = 1.5  # finite floats of every exponent, sign and mantissa
        values.flat[: special.size] = special
        patch.positions[...] = values
        patch.normals[...] = values[::-1]
        expected.append((values.copy(), values[::-1].copy()))
    agim.write(model, tmp_path / "awkward.agim")
    back = agim.read(tmp_path / "awkward.agim")
    for patch, (positions, normals) in zip(back, expected):
        assert np.array_equal(bits(patch.positions), bits(positions))
        assert np.array_equal(bits(patch.normals), bits(normals))


def test_arrays_view_the_model(samples, tmp_path):
    model = agim.read(samples[0])
    patch = model[2]
    positions = patch.positions
    assert positions.dtype == np.float32 and positions.shape == (9, 9, 3) and positions.flags.writeable
    assert np.shares_memory(positions, model[2].positions)  # no copy: both view the same samples
    assert not np.shares_memory(positions, patch.normals)
    positions[4, 5] = (1.0, 2.0, 3.0)
    model.patches[2].normals[0, 8] = (0.0, 0.0, -1.0)
    agim.write(model, tmp_path / "changed.agim")
    back = agim.read(tmp_path / "changed.agim")
    assert back[2].positions[4, 5].tolist() == [1.0, 2.0, 3.0]
    assert back[2].normals[0, 8].tolist() == [0.0, 0.0, -1.0]
    # Everything else as it was.
    original = agim.read(samples[0])
    for k in range(len(back)):
        a, b = back[k].positions.copy(), original[k].positions.copy()
        if k == 2:
            a[4, 5] = b[4, 5]
        assert np.array_equal(a, b)


def test_arrays_keep_their_samples_after_the_model_is_gone(samples):
    model = agim.read(samples[1])
    normals = model[0].normals
    expected = normals.copy()
    model.close()
    del model
    gc.collect()
    assert np.array_equal(normals, expected)
    normals[0, 0] = 5.0  # still memory of its own to write to


def test_negative_index_iteration_and_patch_fields(samples):
    model = agim.read(samples[0])
    assert [p.id for p in model] == list(range(6)) == [p.id for p in model.patches]
    assert model[-1].id == 5 == model[np.int64(-1)].id  # NumPy integers index too
    assert len(agim.cube_sphere(patches=np.int64(2), storage_level=np.int32(3))) == 24
    for patch in model:
        assert patch.size == 2 ** (patch.storage_level - 1) + 1
        assert all(0 <= n < len(model) for n in patch.neighbours)
        assert patch.orientations == (1, 0, 0, 1)


def test_level_changes_what_is_written(samples, tmp_path):
    model = agim.read(samples[0])
    model[0].level = 1
    agim.write(model, tmp_path / "level.agim")
    assert agim.read(tmp_path / "level.agim")[0].level == 1


def test_summary_is_what_agim_gen_prints(samples):
    for path in samples:
        assert agim.read(path).summary() == run(AGIM_GEN, "--summary", path)


def test_copy_is_separate(samples):
    model = agim.read(samples[0])
    copy = model.copy()
    copy[0].positions[0, 0] = 9.0
    assert model[0].positions[0, 0, 0] != 9.0
    assert np.array_equal(copy[1].normals, model[1].normals)


def test_a_rejected_file_raises_with_its_place(tmp_path, capfd):
    bad = tmp_path / "bad.agim"
    bad.write_text("1\n0 1 1 0 0 0 0 0 0 0 0\n" + "0.5 0.5 0.5 0 0 1\n" * 2 + "0.5 0.5 x 0 0 1\n0.5 0.5 0.5 0 0 1\n;\n")
    with pytest.raises(agim.ModelFileError) as caught:
        agim.read(bad)
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.filename == str(bad)
    assert (error.line, error.column) == (5, 9)
    assert str(error).startswith(f"{bad}:5:9:") and 'found "x"' in str(error)
    # Said once, by the exception: nothing on the process's streams.
    assert capfd.readouterr().err == ""


def test_a_missing_file_raises_oserror(tmp_path):
    with pytest.raises(OSError) as caught:
        agim.read(tmp_path / "none.agim")
    assert not isinstance(caught.value, agim.ModelFileError)
    assert str(caught.value) == f"{tmp_path / 'none.agim'}: cannot open the model file: No such file or directory"


def test_write_refuses_nan_and_unwritable_places(samples, tmp_path):
    model = agim.read(samples[0])
    model[3].positions[2, 7, 1] = np.nan
    with pytest.raises(ValueError, match=r"^model: patch 3: position at row 2, column 7 is not a finite number"):
        agim.write(model, tmp_path / "nan.agim")
    assert not (tmp_path / "nan.agim").exists()
    with pytest.raises(OSError) as caught:
        agim.write(agim.read(samples[0]), tmp_path / "no-such-folder" / "m.agim")
    assert re.search("no-such-folder", str(caught.value))
