"""The morph from Python: the sequence's working model after k steps is the C++ engine's, bit for
bit; stages, blend terms and the read-only working model."""
import gc
import warnings

import numpy as np
import pytest

import agim
from conftest import ENGINE_STEPS, run


def assert_same_bits(model, expected):
    assert len(model) == len(expected)
    for p, q in zip(model, expected):
        assert (p.id, p.level, p.storage_level, p.neighbours, p.orientations) == (
            q.id, q.level, q.storage_level, q.neighbours, q.orientations)
        assert np.array_equal(p.positions.view(np.uint32), q.positions.view(np.uint32))
        assert np.array_equal(p.normals.view(np.uint32), q.normals.view(np.uint32))


def test_current_after_k_steps_is_the_engines(samples, tmp_path):
    sequence = agim.Sequence(samples)
    done = 0
    # Inside the first stage, at its end (17 steps), into the next stages and round the loop.
    for k in (0, 1, 2, 16, 17, 18, 35, 51, 53):
        while done < k:
            sequence.step()
            done += 1
        out = tmp_path / f"engine-{k}.agim"
        run(ENGINE_STEPS, k, out, *samples)
        assert_same_bits(sequence.current, agim.read(out))


def test_models_given_as_objects_morph_as_their_files(samples):
    from_files = agim.Sequence(samples)
    models = [agim.read(p) for p in samples]
    from_models = agim.Sequence(models)
    for m in models:  # the sequence holds copies
        m[0].positions[...] = 0.0
    for _ in range(20):
        assert from_files.step() == from_models.step()
    assert_same_bits(from_models.current, from_files.current)
    assert from_models.names == [str(p) for p in samples] == from_files.names


def test_stages_and_blend_terms(samples):
    sequence = agim.Sequence(samples)
    assert len(sequence) == 3 and sequence.stage == (0, 1) and sequence.step_in_stage == 0
    assert sequence.blend_terms == [(0, 1.0)]
    ends = [sequence.step() for _ in range(17)]
    assert ends == [False] * 16 + [True]
    assert sequence.stage == (1, 2) and sequence.step_in_stage == 0
    terms = dict(sequence.blend_terms)
    assert terms[1] > 0.9999 and abs(sum(terms.values()) - 1.0) < 1e-12
    for _ in range(17):
        sequence.step()
    assert sequence.stage == (2, 0)  # wraps round
    once = agim.Sequence(samples)
    once.loop = False
    for _ in range(3 * 17):
        once.step()
    assert once.stage == (2, 2)  # holds at the last model


def test_current_is_a_read_only_view_that_moves(samples):
    sequence = agim.Sequence(samples)
    current = sequence.current
    positions = current[4].positions
    assert not current.writable and not positions.flags.writeable
    with pytest.raises(ValueError):
        positions[0, 0] = 1.0
    with pytest.raises(ValueError, match="^level: .*working model"):
        current[4].level = 1
    before = positions.copy()
    sequence.step()
    sequence.step()
    assert not np.array_equal(positions, before)  # the same memory, moved by the engine
    del sequence, current
    gc.collect()
    assert positions.shape == before.shape and np.isfinite(positions).all()  # kept alive by the view


def test_layouts_that_differ_are_warned_about(samples):
    other = agim.cube_sphere(patches=2, storage_level=4)
    for patch in other:
        patch.positions[...] = 1.0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        agim.Sequence([agim.read(samples[0]), other])
    assert any(issubclass(w.category, RuntimeWarning) for w in caught)
