"""Bad arguments: each raises TypeError or ValueError naming the argument, never a crash."""
import numpy as np
import pytest

import agim
from conftest import icosphere

VERTICES, FACES = icosphere(1)


def closed_model():
    model = agim.cube_sphere(patches=1, storage_level=2)
    model.close()
    return model


def nan_model():
    model = agim.cube_sphere(patches=1, storage_level=2)
    model[1].normals[0, 1, 2] = np.nan
    return model


def model():
    return agim.cube_sphere(patches=1, storage_level=2)


# (what is called, the exception, the start of its message)
TABLE = [
    # Reading and writing.
    (lambda: agim.read(42), TypeError, "path: expected a file name"),
    (lambda: agim.read(None), TypeError, "path:"),
    (lambda: agim.write("m.agim", "m.agim"), TypeError, "model: expected an agim.Model, got str"),
    (lambda: agim.write(model(), 3.5), TypeError, "path:"),
    (lambda: agim.write(nan_model(), "/nonexistent/m.agim"), ValueError, "model: patch 1: normal at row 0, column 1"),
    (lambda: agim.write(closed_model(), "m.agim"), ValueError, "model: the model is closed"),
    # The closed model, every use.
    (lambda: len(closed_model()), ValueError, "model: the model is closed"),
    (lambda: closed_model()[0], ValueError, "model: the model is closed"),
    (lambda: closed_model().summary(), ValueError, "model: the model is closed"),
    (lambda: closed_model().copy(), ValueError, "model: the model is closed"),
    (lambda: list(closed_model()), ValueError, "model: the model is closed"),
    (lambda: agim.render(closed_model()), ValueError, "source: the model is closed"),
    (lambda: agim.Sequence([closed_model()]), ValueError, "models[0]: the model is closed"),
    (lambda: agim.evaluate(VERTICES, FACES, closed_model()), ValueError, "model: the model is closed"),
    # Patches.
    (lambda: model()[6], IndexError, "index: patch 6 of 6"),
    (lambda: model()["0"], TypeError, "index: expected a patch index"),
    (lambda: setattr(model()[0], "level", 3), ValueError, "level: expected a whole number from 1 to 2, got 3"),
    (lambda: setattr(model()[0], "level", 1.0), TypeError, "level: expected a whole number"),
    # The empty layout.
    (lambda: agim.cube_sphere(patches=0), ValueError, "patches: expected a whole number from 1 to 64, got 0"),
    (lambda: agim.cube_sphere(patches=2.0), TypeError, "patches:"),
    (lambda: agim.cube_sphere(storage_level=14), ValueError, "storage_level:"),
    (lambda: agim.cube_sphere(patches=64, storage_level=8), ValueError, "storage_level: 64 patches"),
    (lambda: agim.cube_sphere(level_spread=-1), ValueError, "level_spread:"),
    (lambda: agim.cube_sphere(patches=True), TypeError, "patches:"),
    (lambda: model()[np.int64(7)], IndexError, "index: patch 7 of 6"),
    # Meshes as arrays: dtypes, shapes, strides, values.
    (lambda: agim.convert_mesh(VERTICES.astype(np.float32), FACES), TypeError, "vertices: expected dtype float64"),
    (lambda: agim.convert_mesh(VERTICES.tolist(), FACES), TypeError, "vertices: expected a numpy.ndarray"),
    (lambda: agim.convert_mesh(VERTICES, FACES.astype(float)), TypeError, "faces: expected dtype integer"),
    (lambda: agim.convert_mesh(VERTICES[:, :2].copy(), FACES), ValueError, "vertices: expected shape (V, 3)"),
    (lambda: agim.convert_mesh(VERTICES, FACES.reshape(-1)), ValueError, "faces: expected shape (F, 3)"),
    (lambda: agim.convert_mesh(VERTICES[::2], FACES), ValueError, "vertices: expected a C-contiguous array"),
    (lambda: agim.convert_mesh(np.asfortranarray(VERTICES), FACES), ValueError, "vertices: expected a C-contiguous"),
    (lambda: agim.convert_mesh(VERTICES, FACES[:, ::-1]), ValueError, "faces: expected a C-contiguous array"),
    (lambda: agim.convert_mesh(VERTICES[:0], FACES), ValueError, "vertices: expected shape (V, 3) with at least"),
    (lambda: agim.convert_mesh(np.where(np.arange(len(VERTICES))[:, None] == 5, np.nan, VERTICES), FACES),
     ValueError, "vertices: row 5"),
    (lambda: agim.convert_mesh(VERTICES, np.where(FACES == 7, len(VERTICES), FACES)), ValueError, "faces: row"),
    (lambda: agim.convert_mesh(VERTICES, FACES - 1), ValueError, "faces: row 0 names vertex -1"),
    (lambda: agim.convert_mesh(VERTICES, FACES.astype(np.uint64) - np.uint64(1)), ValueError, "faces: row 0"),
    (lambda: agim.convert_mesh(VERTICES), TypeError, "faces: a vertex array needs its faces"),
    (lambda: agim.convert_mesh("mesh.off", FACES), TypeError, "faces: give faces with a vertex array"),
    (lambda: agim.convert_mesh(VERTICES, FACES, up="w"), ValueError, "up: expected 'x', 'y' or 'z'"),
    (lambda: agim.convert_mesh(VERTICES, FACES, max_error=float("nan")), ValueError, "max_error: expected a finite"),
    (lambda: agim.convert_mesh(VERTICES, FACES, max_error=1.0), ValueError, "max_error:"),
    (lambda: agim.convert_mesh(VERTICES, FACES, progress=3), TypeError, "progress: expected a callable"),
    (lambda: agim.convert_mesh(VERTICES, FACES, patches=65), ValueError, "patches:"),
    (lambda: agim.convert_mesh(VERTICES, FACES, uniform=1), TypeError, "uniform: expected True or False"),
    (lambda: agim.convert_mesh(VERTICES, FACES, storage_levels=[3] * 5), ValueError,
     "storage_levels: expected 96 levels (one a patch), got 5"),
    (lambda: agim.convert_mesh(VERTICES, FACES, storage_levels=[3] * 95 + [7]), ValueError,
     "storage_levels[95]: expected a whole number from 1 to 6, got 7"),
    (lambda: agim.convert_mesh(VERTICES, FACES, storage_levels="3"), TypeError, "storage_levels: expected a sequence"),
    (lambda: agim.convert_mesh(VERTICES, FACES, uniform=True, patches=64, storage_level=10), ValueError,
     "storage_level: 64 patches"),
    (lambda: agim.convert_mesh(VERTICES, FACES, threads=-1), ValueError, "threads: expected a whole number from 0"),
    (lambda: agim.convert_mesh(VERTICES, FACES, threads=2.0), TypeError, "threads: expected a whole number (int)"),
    (lambda: agim.convert_mesh(VERTICES, FACES, turn=400), ValueError, "turn: expected a number from -360.0 to 360.0"),
    (lambda: agim.convert_mesh(VERTICES, FACES, turn="90"), TypeError, "turn: expected a number"),
    (lambda: agim.convert_mesh(VERTICES, FACES, flip=1), TypeError, "flip: expected True or False"),
    (lambda: agim.evaluate(VERTICES, FACES, "model"), TypeError, "model: expected an agim.Model"),
    (lambda: agim.evaluate(VERTICES, FACES, model(), threads=-2), ValueError, "threads: expected a whole number from 0"),
    (lambda: agim.evaluate(VERTICES, FACES, model(), turn=float("nan")), ValueError, "turn: expected a finite"),
    (lambda: agim.evaluate(VERTICES, FACES, model(), flip="no"), TypeError, "flip: expected True or False"),
    (lambda: agim.evaluate(VERTICES.astype(np.int32), FACES, model()), TypeError, "vertices: expected dtype"),
    # Sequences.
    (lambda: agim.Sequence("a.agim"), TypeError, "models: expected a list"),
    (lambda: agim.Sequence([]), ValueError, "models: give at least one"),
    (lambda: agim.Sequence([model(), 7]), TypeError, "models[1]: expected an agim.Model or a model file name"),
    (lambda: agim.Sequence([model(), "/nonexistent.agim"]), OSError, "/nonexistent.agim: cannot open"),
    (lambda: setattr(agim.Sequence([model()]), "loop", 1), TypeError, "loop: expected True or False"),
    # Pictures.
    (lambda: agim.render("m.agim"), TypeError, "source: expected an agim.Model or an agim.Sequence"),
    (lambda: agim.render(model(), (0, 10)), ValueError, "size[0]: expected a whole number from 1 to 8192"),
    (lambda: agim.render(model(), (10, 10, 3)), TypeError, "size: expected a pair"),
    (lambda: agim.render(model(), 64), TypeError, "size: expected a pair"),
    (lambda: agim.render(model(), colour="red"), ValueError, "colour: expected 'patch', 'level' or 'plain'"),
    (lambda: agim.render(model(), frames=0), ValueError, "frames: expected a whole number from 1"),
    (lambda: agim.render(model(), pixel_error=0.0), ValueError, "pixel_error: expected a number of pixels above 0"),
    (lambda: agim.render(model(), angle=float("inf")), ValueError, "angle: expected a finite number"),
    (lambda: agim.render(model(), crack_free="yes"), TypeError, "crack_free: expected True or False"),
    (lambda: agim.render(model(), camera=(0, 0, 0)), TypeError, "camera: expected an agim.Camera or None"),
    (lambda: agim.render(model(), camera=agim.Camera((0, 0, 0), (0, 0, 0))), ValueError, "camera: the eye must"),
    (lambda: agim.Camera((0, 0), (1, 1, 1)), TypeError, "position: expected three numbers"),
    (lambda: agim.Camera((0, 0, 0), (1, 1, float("nan"))), ValueError, "target[2]: expected a finite number"),
    (lambda: agim.Camera((0, 0, 0), (1, 1, 1), fov=180.5), ValueError, "fov:"),
]


@pytest.mark.parametrize("call, error, message", TABLE, ids=[m for _, _, m in TABLE])
def test_bad_arguments(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value).startswith(message), str(caught.value)
