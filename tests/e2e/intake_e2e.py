#!/usr/bin/python3
"""The statistics intake end to end, without a display and on the virtual clock.

statgen delivers a day of statistics for a network of post offices into a mailbox;
talwiew starts on an empty database directory, creates the database, logs in with the
login dialog answered, and processes the mail within the simulated day. The tables,
read with dbfread, must hold what the generator's summary says; STATUS.LOG must carry
the lines of the faults the generator injected.

  intake_e2e.py BINDIR [--offices N] [--hours H] [--faults RATE] [--kills K --seed S]

With --kills the program is killed K times at seeded moments of the intake and started
again; the tables must still hold every record exactly once (a restart may split a CONN
aggregate into two rows, so CONN is compared by its totals).
"""
import argparse
import collections
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

try:
    import dbfread
except ImportError:
    print("python3-dbfread is missing", file=sys.stderr)
    sys.exit(77)

START = "2026-12-01T00:00"
PASSWORD = "s3cret"


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def table(db, name):
    """The rows of a table; its file is found without regard to case, as the program does."""
    files = [f for f in os.listdir(db) if f.upper() == name + ".DBF"]
    if not files:
        raise SystemExit("no table " + name)
    return list(dbfread.DBF(os.path.join(db, files[0]), encoding="cp850", char_decode_errors="strict"))


def talwiew(bindir, root, seconds):
    env = dict(os.environ)
    env.update(BRISLE_WINDIR=os.path.join(root, "win"), BRISLE_HEADLESS="1",
               BRISLE_CLOCK="virtual@" + START + ":00", BRISLE_RUN_FOR=str(seconds),
               BRISLE_ANSWERS=os.path.join(root, "answers"))
    return subprocess.Popen([os.path.join(bindir, "talwiew")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bindir")
    ap.add_argument("--offices", type=int, default=20)
    ap.add_argument("--hours", type=int, default=24)
    ap.add_argument("--faults", default="0.01")
    ap.add_argument("--kills", type=int, default=0)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()

    root = tempfile.mkdtemp(prefix="intake-e2e-")
    try:
        po, db, win = (os.path.join(root, d) for d in ("PO", "DB", "win"))
        os.makedirs(db)
        os.makedirs(win)
        run([os.path.join(args.bindir, "postoffice"), "create", po])
        run([os.path.join(args.bindir, "postoffice"), "adduser", po, "STATS"], input=(PASSWORD + "\n").encode())
        summary_path = os.path.join(root, "summary.json")
        run([os.path.join(args.bindir, "statgen"), "--postoffice", po, "--mailbox", "STATS",
             "--offices", str(args.offices), "--hours", str(args.hours), "--start", START,
             "--faults", args.faults, "--seed", str(args.seed), "--summary", summary_path])
        with open(summary_path, encoding="utf-8") as f:
            summary = json.load(f)
        with open(os.path.join(win, "TALWIEW.INI"), "w") as f:
            f.write("[Database]\nPath=%s\n[DataCollection]\nProcessMessages=1\nDeleteOldStatisticsData=0\n"
                    "[Monitor]\nFirstTimeRunning=1\n[VIM]\nUser=STATS\nPath=%s\n" % (db, po))
        with open(os.path.join(root, "answers"), "w") as f:
            for _ in range(args.kills + 1):
                f.write('dialog 129 131="%s" OK\ndialog 274 OK\n' % PASSWORD)

        rng = random.Random(args.seed)
        for _ in range(args.kills):
            proc = talwiew(args.bindir, root, args.hours * 3600)
            try:
                proc.wait(timeout=rng.uniform(0.4, 1.5))
            except subprocess.TimeoutExpired:
                proc.kill()
            proc.communicate()
            mail = os.path.join(po, "mail", "STATS")
            print("killed with %d messages in the mailbox and a queue %s" % (
                len(os.listdir(os.path.join(mail, "new"))) + len(os.listdir(os.path.join(mail, "cur"))),
                "saved" if os.path.exists(os.path.join(db, "SAVED.MSG")) else "empty"))
        proc = talwiew(args.bindir, root, args.hours * 3600)
        _, err = proc.communicate(timeout=800)
        if proc.returncode != 0:
            sys.stderr.write(err.decode(errors="replace"))
            raise SystemExit("talwiew ended with %d" % proc.returncode)

        failures = []

        def check(what, got, want):
            if got != want:
                failures.append("%s: got %r, want %r" % (what, got, want))

        left = os.listdir(os.path.join(po, "mail", "STATS", "new")) + os.listdir(os.path.join(po, "mail", "STATS", "cur"))
        check("messages left in the mailbox", len(left), 0)
        check("queue left in the database directory", os.path.exists(os.path.join(db, "SAVED.MSG")), False)
        if not args.kills:
            check("files left in the database directory", sorted(n for n in os.listdir(db) if n.endswith(".ATT")), [])

        for name, rows in summary["rows"].items():
            check("rows of " + name, len(table(db, name)), rows)
        for name, key in (("QUEUE", ("LOCALPO", "REMOTEPO", "OPDATE", "OPTIME")), ("PO", ("LOCALPO", "OPDATE", "OPTIME"))):
            keys = [tuple(r[k] for k in key) for r in table(db, name)]
            check("records stored twice in " + name, len(keys) - len(set(keys)), 0)

        objects = table(db, "OBJECT")
        names = {o["OBJECTID"]: o["NAME"] for o in objects}
        check("objects", sorted(names.values()), sorted(o["name"] for o in summary["objects"]))

        totals = collections.defaultdict(lambda: collections.Counter())
        for row in table(db, "CONN"):
            key = (names.get(row["LOCALPO"]), names.get(row["REMOTEPO"]))
            t = totals[key]
            t["records"] += row["NUMRECORDS"] or 0
            for f in ("SNDMSGS", "SNDBYTES", "RCVMSGS", "RCVBYTES"):
                t[f.lower()] += row[f] or 0
        for want in summary["conn_totals"]:
            got = totals.get((want["local"], want["remote"]), collections.Counter())
            for f in ("records", "sndmsgs", "sndbytes", "rcvmsgs", "rcvbytes"):
                check("CONN %s->%s %s" % (want["local"], want["remote"], f), got[f], want[f])

        with open(os.path.join(db, "STATUS.LOG"), encoding="cp1252", errors="replace") as f:
            log = f.read().splitlines()
        for line, count in summary["log_lines"].items() if not args.kills else []:
            check("STATUS.LOG lines '%s'" % line, sum(1 for l in log if l.endswith(line)), count)

        if failures:
            print("\n".join(failures))
            return 1
        print("1 passed, 0 failed")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
