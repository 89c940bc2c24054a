#!/usr/bin/env python3
"""Converts a folder of meshes into model files on a Dask cluster.

    convert_collection.py MESH_FOLDER MODEL_FOLDER [--scheduler ADDRESS] [--workers N]
        [--threads T] [--patches K] [--storage-level L] [--uniform] [--up x|y|z] [--max-error E]

Every mesh file (OFF, OBJ, PLY, STL) in MESH_FOLDER and the folders below it becomes a model file
MODEL_FOLDER/<the same relative path>.agim, converted by agim.convert_mesh (its options: each
patch's storage level by error up to --storage-level, or that level throughout with --uniform) and
measured against its mesh by agim.evaluate. The conversions are tasks of Dask's distributed scheduler: by default a
local cluster of one worker process per core (--workers N for another number); with --scheduler
ADDRESS the same script runs them on that Dask cluster, whose workers must be able to import agim
and read and write the folders at the same paths. Each conversion keeps to one thread of its
worker (--threads T for more, 0 for one per core): the workers already share the cores out, one
mesh each. With few meshes, where the last one converts alone, --threads 0 lets it use the
cores the other workers have left.

One line per mesh on standard output as its task ends: the figures of the model, or why the mesh
failed ("FAIL"); a progress bar on the terminal's standard error. A failed mesh never stops the
others; the exit status is 1 when any failed. A rerun skips the meshes whose model file is
already whole (agim.read takes it), so an interrupted run carries on where it stopped.
"""
import argparse
import os
import pathlib
import sys
import time

MESH_SUFFIXES = {".off", ".obj", ".ply", ".stl"}


def convert_one(mesh, model_path, options):
    """One task: converts `mesh` into `model_path` unless that file is already whole. Returns a
    dict saying what happened; never raises."""
    import agim  # imported on the worker

    start = time.monotonic()
    try:
        if os.path.exists(model_path):
            try:
                agim.read(model_path)
                return dict(status="skip")
            except (OSError, ValueError):
                pass  # cut short or spoiled: made again
        model = agim.convert_mesh(mesh, **options)
        figures = agim.evaluate(mesh, model, up=options["up"], threads=options["threads"])
        os.makedirs(os.path.dirname(model_path) or ".", exist_ok=True)
        agim.write(model, model_path)
        return dict(status="ok", figures=figures, seconds=time.monotonic() - start)
    except Exception as error:  # every failure is this mesh's result, not the run's
        return dict(status="FAIL", error=f"{type(error).__name__}: {error}")


def find_meshes(mesh_folder, model_folder):
    """(mesh, model file) pairs, in name order. Meshes that differ only by their suffix keep it in
    their model's name (a.off.agim, a.obj.agim)."""
    meshes = sorted(p for p in pathlib.Path(mesh_folder).rglob("*") if p.suffix.lower() in MESH_SUFFIXES and p.is_file())
    stems = {}
    for mesh in meshes:
        stems.setdefault(mesh.relative_to(mesh_folder).with_suffix(""), []).append(mesh)
    pairs = []
    for mesh in meshes:
        relative = mesh.relative_to(mesh_folder)
        name = relative.with_suffix(".agim") if len(stems[relative.with_suffix("")]) == 1 else relative.with_name(
            relative.name + ".agim")
        pairs.append((str(mesh), str(pathlib.Path(model_folder) / name)))
    return pairs


class ProgressBar:
    """A bar on standard error when it is a terminal (nothing otherwise), redrawn below the result
    lines."""

    def __init__(self, total):
        self.total, self.done = total, 0
        self.shown = sys.stderr.isatty()

    def line(self, text):
        if self.shown:
            sys.stderr.write("\r\x1b[K")
        print(text, flush=True)
        self.draw()

    def step(self):
        self.done += 1
        self.draw()

    def draw(self):
        if self.shown:
            filled = 30 * self.done // max(1, self.total)
            sys.stderr.write(f"\r[{'#' * filled}{'.' * (30 - filled)}] {self.done}/{self.total} meshes")
            sys.stderr.flush()

    def close(self):
        if self.shown:
            sys.stderr.write("\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mesh_folder")
    parser.add_argument("model_folder")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a Dask scheduler to run on (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--threads", type=int, default=1,
                        help="threads each conversion works on in its worker (default 1; 0: one per core)")
    parser.add_argument("--patches", type=int, default=4)
    parser.add_argument("--storage-level", type=int, default=6)
    parser.add_argument("--uniform", action="store_true", help="every patch at --storage-level")
    parser.add_argument("--up", default="y", choices=["x", "y", "z"])
    parser.add_argument("--max-error", type=float, default=0.004)
    args = parser.parse_args(argv)
    if not os.path.isdir(args.mesh_folder):
        parser.error(f"{args.mesh_folder}: not a folder")
    if args.workers < 1:
        parser.error("--workers needs 1 or more")
    if args.threads < 0:
        parser.error("--threads needs 0 or more")

    from dask.distributed import Client, LocalCluster, as_completed

    pairs = find_meshes(args.mesh_folder, args.model_folder)
    options = dict(patches=args.patches, storage_level=args.storage_level, up=args.up, max_error=args.max_error,
                   uniform=args.uniform, threads=args.threads)
    start = time.monotonic()
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        # Worker processes (the conversions hold no lock on each other), on this machine only.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None)
        client = Client(cluster)
    counts = dict(ok=0, skip=0, FAIL=0)
    bar = ProgressBar(len(pairs))
    try:
        futures = client.map(convert_one, [m for m, _ in pairs], [o for _, o in pairs], options=options, pure=False)
        mesh_of = {f.key: pair for f, pair in zip(futures, pairs)}
        for future in as_completed(futures):
            mesh, model_path = mesh_of[future.key]
            try:
                result = future.result()
            except Exception as error:  # the worker itself died (a crash), after Dask's retries
                result = dict(status="FAIL", error=f"{type(error).__name__}: {error}")
            counts[result["status"]] += 1
            if result["status"] == "ok":
                f = result["figures"]
                bar.line(f"ok   {mesh} -> {model_path}: hausdorff {100 * f['hausdorff']:.2f} %, spikes "
                         f"{100 * f['spikes']:.2f} %, lost {100 * f['lost']:.2f} %, flipped "
                         f"{100 * f['flipped']:.2f} % ({result['seconds']:.1f} s)")
            elif result["status"] == "skip":
                bar.line(f"skip {mesh}: {model_path} is already whole")
            else:
                bar.line(f"FAIL {mesh}: {result['error']}")
            bar.step()
    finally:
        bar.close()
        client.close()
        if not args.scheduler:
            cluster.close()
    print(f"{len(pairs)} meshes: {counts['ok']} converted, {counts['skip']} already whole, {counts['FAIL']} failed "
          f"({time.monotonic() - start:.1f} s)", file=sys.stderr)
    return 1 if counts["FAIL"] else 0


if __name__ == "__main__":
    sys.exit(main())
