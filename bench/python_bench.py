#!/usr/bin/env python3
"""The Python module's figures, each a ratio against a baseline measured in the same run.

    PYTHONPATH=build/python python3 bench/python_bench.py io [--rounds 3]
    PYTHONPATH=build/python python3 bench/python_bench.py convert MESH MESH MESH MESH [--patches K --storage-level L]
    PYTHONPATH=build/python python3 bench/python_bench.py collection MESH_FOLDER [--patches K --storage-level L]

io: agim.read and agim.write on one model file (the one build/bench/model_io_bench makes) against
the same reads and writes from C++ (model_io_bench), and a model filled from NumPy arrays (an
empty agim.cube_sphere, made untimed, whose arrays are assigned) and written, against the C++
write; making the empty model is reported on its own line. Rounds interleaved, medians reported
on the wall clock and in CPU time.
convert: four meshes converted one after another against the same four on two Python threads,
each way with every conversion on one thread (threads=1) and on every core (threads=0).
collection: examples/convert_collection.py on a local cluster of two workers (each conversion
on one thread, the example's default, and on every core) against one process converting the same
meshes in turn (convert, evaluate, write each; on one thread and on every core).
convert and collection run every way once in each round, the order turned by one each round,
and report both clocks (wall and CPU, the workers' included) with the load average: on a
machine that others load, the wall-clock speed-up says little.
"""
import argparse
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

import agim

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(os.environ.get("AGIM_BUILD", HERE.parent / "build"))


def median_time(call, repetitions, setup=None):
    """Median seconds of `call` over `repetitions` runs, on the wall clock and in CPU time (the
    process's user and system time: what a shared, busy machine disturbs least); `setup` runs
    untimed before each."""
    wall, cpu = [], []
    for _ in range(repetitions):
        made = setup() if setup else None
        start_wall, start_cpu = time.perf_counter(), time.process_time()
        call(made) if setup else call()
        cpu.append(time.process_time() - start_cpu)
        wall.append(time.perf_counter() - start_wall)
    return statistics.median(wall), statistics.median(cpu)


def cpp_times(model_file, repetitions):
    """Median seconds of one read and one write from C++ (model_io_bench), wall and CPU."""
    done = subprocess.run([str(BUILD / "bench" / "model_io_bench"), "--benchmark_format=json",
                           f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"],
                          env=dict(os.environ, AGIM_MODEL_FILE=str(model_file)), capture_output=True, text=True,
                          check=True)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    results = {b["run_name"].split("/")[0]: (b["real_time"] * scale[b["time_unit"]],
                                             b["cpu_time"] * scale[b["time_unit"]])
               for b in json.loads(done.stdout)["benchmarks"] if b.get("aggregate_name") == "median"}
    return results["BM_Read"], results["BM_Write"]


def io(args):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="agim-python-bench-"))
    subprocess.run([str(BUILD / "tools" / "agim-gen" / "agim-gen"), "--out", str(folder), "--patches", "4",
                    "--storage-level", "7", "--shapes", "twisted"], check=True, capture_output=True)
    model_file = folder / "01-twisted.agim"
    out = folder / "written.agim"
    source = agim.read(model_file)
    arrays = [(p.positions.copy(), p.normals.copy()) for p in source]

    def empty():
        return agim.cube_sphere(patches=4, storage_level=7, level_spread=3)

    def fill_and_write(model):
        for patch, (positions, normals) in zip(model, arrays):
            patch.positions[...] = positions
            patch.normals[...] = normals
        agim.write(model, out)

    names = ("cpp read", "cpp write", "py read", "py write", "py fill+write", "py cube_sphere")
    rows = {k: [] for k in names}
    for _ in range(args.rounds):
        r, w = cpp_times(model_file, args.repetitions)
        rows["cpp read"].append(r)
        rows["cpp write"].append(w)
        rows["py read"].append(median_time(lambda: agim.read(model_file), args.repetitions))
        rows["py write"].append(median_time(lambda: agim.write(source, out), args.repetitions))
        rows["py fill+write"].append(median_time(fill_and_write, args.repetitions, setup=empty))
        rows["py cube_sphere"].append(median_time(empty, args.repetitions))
    assert out.read_bytes() == model_file.read_bytes()
    print(f"model file: {model_file.stat().st_size / 1e6:.1f} MB, {len(source)} patches; medians of "
          f"{args.rounds} rounds of {args.repetitions}")
    for clock, i in (("wall", 0), ("CPU", 1)):
        m = {k: statistics.median(x[i] for x in v) for k, v in rows.items()}
        print(f"{clock} clock:")
        for k, v in rows.items():
            print(f"  {k:15s} {1000 * m[k]:8.1f} ms   (rounds: {', '.join(f'{1000 * x[i]:.1f}' for x in v)})")
        print(f"  read  Python / C++: {m['py read'] / m['cpp read']:.3f}x (goal at most 1.1x)")
        print(f"  write Python / C++: {m['py write'] / m['cpp write']:.3f}x (goal at most 1.1x)")
        print(f"  fill an empty model from NumPy and write / C++ write: "
              f"{m['py fill+write'] / m['cpp write']:.3f}x (goal at most 1.2x)")
        print(f"  making the empty model (cube_sphere) / C++ write: {m['py cube_sphere'] / m['cpp write']:.3f}x")
    for f in folder.iterdir():
        f.unlink()
    folder.rmdir()


def conversion_options(args):
    return dict(patches=args.patches, storage_level=args.storage_level, up=args.up)


def load():
    """The load averages over 1, 5 and 15 minutes, as uptime prints them."""
    return "load average %.2f, %.2f, %.2f" % os.getloadavg()


def timed(call):
    """Seconds of `call` on the wall clock and in CPU time: this process's (every thread's) user
    and system time plus that of the child processes it waited for."""
    start_wall, start_cpu = time.perf_counter(), time.process_time()
    start_children = resource.getrusage(resource.RUSAGE_CHILDREN)
    call()
    end_children = resource.getrusage(resource.RUSAGE_CHILDREN)
    children = (end_children.ru_utime - start_children.ru_utime) + (end_children.ru_stime - start_children.ru_stime)
    return time.perf_counter() - start_wall, time.process_time() - start_cpu + children


def report(rows):
    """Each way's rounds and median wall and CPU times."""
    for name, times in rows.items():
        print(f"  {name:40s} wall {', '.join(f'{w:6.2f}' for w, _ in times)} s; "
              f"CPU {', '.join(f'{c:6.2f}' for _, c in times)} s")
    wall = {k: statistics.median(w for w, _ in v) for k, v in rows.items()}
    cpu = {k: statistics.median(c for _, c in v) for k, v in rows.items()}
    print("  medians: " + "; ".join(f"{k} {wall[k]:.2f} s wall / {cpu[k]:.2f} s CPU" for k in rows))
    return wall, cpu


def ratio(wall, cpu, baseline, change):
    """The change's speed-up over the baseline on the wall clock (the goal), with the CPU time it
    spends against the baseline's."""
    print(f"  {change} vs {baseline}: {wall[baseline] / wall[change]:.2f}x faster on the wall clock; "
          f"CPU time {cpu[change] / cpu[baseline]:.2f}x")


def rounds(ways, count):
    """Runs every way once a round, the order turned by one each round; returns each way's
    (wall, CPU) times."""
    rows = {name: [] for name in ways}
    names = list(ways)
    for r in range(count):
        order = names[r % len(names):] + names[:r % len(names)]
        for name in order:
            rows[name].append(timed(ways[name]))
        print(f"  round {r + 1} ({', '.join(order)}): {load()}", flush=True)
    return rows


def convert(args):
    options = conversion_options(args)
    meshes = args.meshes

    def one_by_one(threads):
        for mesh in meshes:
            agim.convert_mesh(mesh, **options, threads=threads)

    def two_threads(threads):
        pending = list(meshes)
        lock = threading.Lock()

        def work():
            while True:
                with lock:
                    if not pending:
                        return
                    mesh = pending.pop(0)
                agim.convert_mesh(mesh, **options, threads=threads)

        workers = [threading.Thread(target=work) for _ in range(2)]
        for t in workers:
            t.start()
        for t in workers:
            t.join()

    ways = {"(a) one after another, threads=1": lambda: one_by_one(1),
            "(b) two Python threads, threads=1": lambda: two_threads(1),
            "(c) one after another, threads=0": lambda: one_by_one(0),
            "(d) two Python threads, threads=0": lambda: two_threads(0)}
    print(f"{len(meshes)} meshes, {args.rounds} rounds; {load()}", flush=True)
    wall, cpu = report(rounds(ways, args.rounds))
    a, b, c, d = ways
    ratio(wall, cpu, a, b)
    ratio(wall, cpu, c, b)
    ratio(wall, cpu, c, d)


def collection(args):
    options = conversion_options(args)
    meshes = sorted(p for p in pathlib.Path(args.folder).rglob("*") if p.suffix.lower() in {".off", ".obj", ".ply", ".stl"})

    def in_turn(threads):
        out = pathlib.Path(tempfile.mkdtemp(prefix="agim-collection-bench-"))
        for mesh in meshes:
            try:
                model = agim.convert_mesh(mesh, **options, threads=threads)
                agim.evaluate(mesh, model, up=args.up, threads=threads)
                agim.write(model, out / (mesh.stem + ".agim"))
            except ValueError:
                pass
        subprocess.run(["rm", "-rf", str(out)], check=True)

    def cluster(threads):
        out = pathlib.Path(tempfile.mkdtemp(prefix="agim-collection-bench-"))
        subprocess.run([sys.executable, str(HERE.parent / "examples" / "convert_collection.py"), args.folder, str(out),
                        "--workers", "2", "--threads", str(threads), "--patches", str(args.patches),
                        "--storage-level", str(args.storage_level), "--up", args.up], capture_output=True, check=True)
        subprocess.run(["rm", "-rf", str(out)], check=True)

    ways = {"(e) one process in turn, threads=1": lambda: in_turn(1),
            "(f) two-worker cluster, threads=1": lambda: cluster(1),
            "(g) one process in turn, threads=0": lambda: in_turn(0),
            "(h) two-worker cluster, threads=0": lambda: cluster(0)}
    print(f"{len(meshes)} meshes, {args.rounds} rounds (the cluster's start included); {load()}", flush=True)
    wall, cpu = report(rounds(ways, args.rounds))
    e, f, g, h = ways
    ratio(wall, cpu, e, f)
    ratio(wall, cpu, g, f)
    ratio(wall, cpu, g, h)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("io")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--repetitions", type=int, default=5)
    for name in ("convert", "collection"):
        p = sub.add_parser(name)
        if name == "convert":
            p.add_argument("meshes", nargs=4)
        else:
            p.add_argument("folder")
        p.add_argument("--patches", type=int, default=2)
        p.add_argument("--storage-level", type=int, default=5)
        p.add_argument("--up", default="y")
        p.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    dict(io=io, convert=convert, collection=collection)[args.what](args)


if __name__ == "__main__":
    main()
