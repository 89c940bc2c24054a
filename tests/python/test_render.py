"""Pictures from Python: a frame equals agim-render's PNG of the same state, for models and
sequences, in every way of drawing."""
import numpy as np
import pytest

import agim
from conftest import AGIM_RENDER, run
from pngfile import read_png

SIZE = (160, 120)


def tool_frames(tmp_path, files, *options, frames=1, keep=None):
    """agim-render's frames `keep` (all by default) of a run of `frames` frames."""
    out = tmp_path / "frames"
    run(AGIM_RENDER, "--out", out, "--size", f"{SIZE[0]}x{SIZE[1]}", "--frames", frames, *options, *files)
    return [read_png(out / f"frame_{k:04d}.png") for k in (keep if keep is not None else range(frames))]


def assert_same_picture(frame, png):
    assert frame.shape == (SIZE[1], SIZE[0], 4) and frame.dtype == np.uint8
    assert np.array_equal(frame[..., :3], png)
    assert (frame[..., 3] == 255).all()
    assert len(np.unique(png.reshape(-1, 3), axis=0)) > 8  # a picture, not an empty frame


# (keyword arguments of agim.render, the same for agim-render)
CASES = [
    (dict(crack_free=False), []),
    (dict(crack_free=True, wireframe=True, colour="level", angle=30.0), ["--crack-free", "--wireframe", "--colour",
                                                                         "level", "--angle", "30"]),
    (dict(adaptive=True, pixel_error=0.5, colour="plain"), ["--adaptive", "--pixel-error", "0.5", "--colour", "plain"]),
    (dict(adaptive=True, cpu_blend=True, zoom=2.0), ["--adaptive", "--cpu-blend", "--zoom", "2"]),
]


@pytest.mark.parametrize("keywords, options", CASES)
def test_a_model_is_drawn_as_agim_render_draws_it(samples, tmp_path, keywords, options):
    frame = agim.render(agim.read(samples[2]), SIZE, **keywords)
    assert_same_picture(frame, tool_frames(tmp_path, [samples[2]], *options)[0])


@pytest.mark.parametrize("keywords, options", [CASES[1], CASES[2]])
def test_a_stepped_sequence_is_drawn_as_agim_render_draws_it(samples, tmp_path, keywords, options):
    # agim-render's frame k shows the morph after k steps, turned 3k degrees on: step the
    # sequence 20 times (into the second stage), then take 4 turning frames 60 degrees on.
    sequence = agim.Sequence(samples)
    for _ in range(20):
        sequence.step()
    turned = dict(keywords, angle=keywords.get("angle", 0.0) + 60.0)
    frames = agim.render(sequence, SIZE, **turned, turntable=True, frames=4)
    assert frames.shape == (4, SIZE[1], SIZE[0], 4)
    assert sequence.step_in_stage == 3 + 3  # left three steps on (stage 2 began at step 17)
    tool = tool_frames(tmp_path, samples, *options, "--turntable", frames=24, keep=range(20, 24))
    for frame, png in zip(frames, tool):
        assert_same_picture(frame, png)


def test_the_default_camera_is_camera_for(samples):
    model = agim.read(samples[1])
    camera = agim.camera_for(model, SIZE)
    assert np.array_equal(agim.render(model, SIZE, camera=camera), agim.render(model, SIZE))
    assert camera.fov == 45.0 and camera.up == [0.0, 0.0, 1.0]
    closer = agim.Camera(camera.position, camera.target, fov=25.0)
    assert not np.array_equal(agim.render(model, SIZE, camera=closer), agim.render(model, SIZE))


def test_changed_arrays_show(samples):
    model = agim.read(samples[0])
    before = agim.render(model, SIZE)
    for patch in model:
        patch.positions[..., 2] *= 0.5  # flattened (a sphere scaled whole is framed the same)
    assert not np.array_equal(agim.render(model, SIZE), before)
