#!/usr/bin/env python3
"""The two-program sharing soak.

soak.py SOAK_WORKER [--seconds N] [--seed S] [--scheme 3|4] [--keep DIR]
        [--kill both|writer|reader|none] [--no-reader]

A writer (appending and rewriting records with index tags and memo values) and a reader
(reading in tag order, searching, reading memo values) run on one database directory
through the region-lock protocol for N seconds (default 60). At random moments one of
them is killed with SIGKILL and started again at once. At the end both are stopped and
the table is checked: by soak_worker check (every record once, every acknowledged record
present, each tag listing every record under its value, searches exact, memo values
naming their records, the companion index sound by the .ADX checker) and by a full read
with dbfread (the same records, each memo value read). Prints one line of figures;
exit status 0 when all held. A failure names its seed: the same seed gives the same
choices again (the timing still varies). --kill and --no-reader narrow a fault down.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("worker")
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--scheme", default="4")
    ap.add_argument("--keep", help="keep the database directory here")
    ap.add_argument("--no-reader", action="store_true", help="the writer alone (to narrow a fault down)")
    ap.add_argument("--kill", choices=["both", "writer", "reader", "none"], default="both",
                    help="which programs are killed (default both)")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    base = tempfile.mkdtemp(prefix="soak-", dir=os.environ.get("TMPDIR"))
    db = os.path.join(base, "db")
    os.makedirs(db)
    acks = os.path.join(base, "acks.txt")
    env = dict(os.environ, SOAK_SCHEME=a.scheme, BRISLE_WINDIR=os.path.join(base, "win"), BRISLE_HEADLESS="1")
    logs = {"writer": open(os.path.join(base, "writer.log"), "a"), "reader": open(os.path.join(base, "reader.log"), "a")}

    def run(args):
        return subprocess.run([a.worker] + args, env=env, capture_output=True, text=True)

    def fail(what):
        print("soak: FAILED (seed %d): %s" % (a.seed, what))
        for name in logs:
            if not logs[name].closed:
                logs[name].flush()
            print("--- %s.log (end)" % name)
            print("".join(open(os.path.join(base, name + ".log")).readlines()[-15:]))
        if a.keep:
            shutil.copytree(base, a.keep, dirs_exist_ok=True)
        sys.exit(1)

    r = run(["create", db])
    if r.returncode != 0:
        fail("create: " + r.stderr)
    end = int(time.time()) + a.seconds

    def start(role):
        seed = str(rng.randrange(1 << 30))
        args = ["writer", db, acks, seed, str(end)] if role == "writer" else ["reader", db, seed, str(end)]
        return subprocess.Popen([a.worker] + args, env=env, stdout=logs[role], stderr=logs[role])

    procs = {"writer": start("writer")}
    if not a.no_reader:
        procs["reader"] = start("reader")
    kills = {"writer": 0, "reader": 0}
    while time.time() < end - 1:
        time.sleep(min(rng.uniform(0.3, 4.0), max(0.0, end - 1 - time.time())))
        if time.time() >= end - 1:
            break
        for role, p in procs.items():
            if p.poll() is not None:
                fail("%s ended early with status %d" % (role, p.returncode))
        if a.kill == "none":
            continue
        role = a.kill if a.kill != "both" else "writer" if rng.random() < 0.6 else "reader"
        if role not in procs:
            continue
        print("soak: %.1f s: kill the %s" % (time.time() - (end - a.seconds), role), file=logs[role], flush=True)
        procs[role].send_signal(signal.SIGKILL)
        procs[role].wait()
        kills[role] += 1
        procs[role] = start(role)
    for role, p in procs.items():
        try:
            rc = p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            fail("%s did not stop" % role)
        if rc != 0:
            fail("%s ended with status %d" % (role, rc))
    for f in logs.values():
        f.close()

    r = run(["check", db, acks])
    if r.returncode != 0:
        fail("check: " + r.stderr.strip())
    check = r.stdout.strip()

    # dbfread reads the whole table and its memo file on its own.
    try:
        import dbfread
    except ImportError:
        fail("python3-dbfread is not installed")
    table = dbfread.DBF(os.path.join(db, "SOAK.DBF"), load=True, encoding="latin-1")
    ids = []
    for rec in table:
        i = int(rec["ID"])
        note = (rec["NOTE"] or "").replace("\x8d\n", "")  # soft line breaks of the memo file
        if note and not note.startswith("ID=%d;" % i):
            fail("dbfread: record ID %d has the note %r" % (i, note[:24]))
        ids.append(i)
    expected = [int(x) for x in open(os.path.join(db, "ids.txt")).read().split()]
    if sorted(ids) != expected:
        fail("dbfread reads %d records, the layer %d" % (len(ids), len(expected)))

    def totals(role, keys):
        # Each run prints its figures so far once a second; a kill line ends a run.
        sums = dict.fromkeys(keys, 0)
        current = {}

        def close_run():
            for k in keys:
                sums[k] += current.get(k, 0)
            current.clear()

        for line in open(os.path.join(base, role + ".log")):
            if "kill the" in line:
                close_run()
            elif line.startswith(role + " "):
                current = {k: int(v) for k, _, v in (w.partition("=") for w in line.split()[1:]) if v.isdigit()}
        close_run()
        return " ".join("%s=%d" % kv for kv in sums.items())

    print("soak: passed seconds=%d seed=%d scheme=%s kills writer=%d reader=%d; %s; writer %s; "
          "reader %s" % (a.seconds, a.seed, a.scheme, kills["writer"], kills["reader"], check,
                                     totals("writer", ["appended", "rewritten", "contention"]),
                                     totals("reader", ["walks", "searches", "found", "moved", "records", "contention"])))
    if a.keep:
        shutil.copytree(base, a.keep, dirs_exist_ok=True)
    shutil.rmtree(base)


if __name__ == "__main__":
    main()
