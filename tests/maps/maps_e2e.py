#!/usr/bin/python3
"""The maps end to end, headless on the virtual clock, on the demo's post office.

The demo's set-up (postoffice, statgen: 8 offices, seed 1, faults 0.01) delivers three
batches of statistics; talwiew runs four times on them, the dialogs answered:

 1. the first start creates the database and, through New Map and Manage Map, a map
    "Network" (Manage Map finds no objects yet); the intake of the first batch adds every
    post office to it, with the connections between them;
 2. a second start without new mail restores that map and its window from TALWIEWM.CFG
    and, closing, writes the same bytes again;
 3. a start without the file (moved aside) makes a map "Everything" through New Map and
    Manage Map's "Add All" and OK; the second batch updates its objects and connections;
 4. with the temporary file of the save blocked, the third batch is taken in but every
    save fails, says so, and leaves the previous file as it was.

After each run the file, read by decode_maps.py, is compared with the OBJECT and OBJCONN
tables read by dbfread.

  maps_e2e.py BINDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import decode_maps  # noqa: E402
import intake_e2e  # noqa: E402  (exits 77 without dbfread)

PASSWORD = "demo"
LOGIN = 'dialog 129 131="%s" OK\ndialog 274 OK\n' % PASSWORD
BATCHES = [("2026-12-01T06:00", 6), ("2026-12-01T12:00", 6), ("2026-12-01T18:00", 3)]


def deliver(bindir, po, batch):
    start, hours = BATCHES[batch]
    intake_e2e.run([os.path.join(bindir, "statgen"), "--postoffice", po, "--mailbox", "STATS", "--offices", "8",
                    "--hours", str(hours), "--start", start, "--faults", "0.01", "--seed", "1"])


def talwiew(bindir, root, start, answers):
    with open(os.path.join(root, "answers"), "w") as f:
        f.write(answers)
    env = dict(os.environ)
    env.update(BRISLE_WINDIR=os.path.join(root, "windows"), BRISLE_HEADLESS="1", BRISLE_CLOCK="virtual@" + start + ":00",
               BRISLE_RUN_FOR="7200", BRISLE_ANSWERS=os.path.join(root, "answers"),
               BRISLE_SCREENSHOT=os.path.join(root, "talwiew.png"))
    proc = subprocess.run([os.path.join(bindir, "talwiew")], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=600)
    err = proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        sys.stderr.write(err)
        raise SystemExit("talwiew ended with %d" % proc.returncode)
    return err.splitlines()


def read_maps(db):
    with open(os.path.join(db, "TALWIEWM.CFG"), "rb") as f:
        data = f.read()
    return data, decode_maps.decode(data)


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, got, want):
        if got != want:
            self.failures.append("%s: got %r, want %r" % (what, got, want))

    def true(self, what, ok):
        if not ok:
            self.failures.append(what)


def check_map(c, label, m, db, wanted_ids):
    """The map holds exactly the objects wanted_ids, with their tables' figures, and a
    connection for every OBJCONN row between two of them."""
    objects = {o["OBJECTID"]: o for o in intake_e2e.table(db, "OBJECT")}
    nodes = {n["id"]: n for n in decode_maps.walk(m["nodes"])}
    c.equal(label + ": objects on the map", sorted(nodes), sorted(wanted_ids))
    for i, n in nodes.items():
        o = objects.get(i)
        if not o:
            continue
        c.equal("%s: name of %d" % (label, i), n["name"], o["NAME"])
        c.equal("%s: status of %s" % (label, n["name"]), n["status"], o["STATUS"] or 0)
        if n["class"] == "CXPO":
            c.equal("%s: pending count of %s" % (label, n["name"]), n["pending"],
                    (o["KYVSENT"] or 0) - (o["KYVAPPLIED"] or 0))
    want = {}
    for row in intake_e2e.table(db, "OBJCONN"):
        if row["OBJECT1"] in nodes and row["OBJECT2"] in nodes:
            want[(row["OBJECT1"], row["OBJECT2"])] = row
    got = {}
    for conn in m["connections"]:
        key = tuple(sorted((conn["end1"], conn["end2"])))
        c.true("%s: connection %r twice" % (label, key), key not in got)
        got[key] = conn
    c.equal(label + ": connections", sorted(got), sorted(want))
    for key, conn in got.items():
        row = want.get(key)
        if not row:
            continue
        # The map's first values belong to the direction from its first end.
        a, b = ("1", "2") if conn["end1"] == row["OBJECT1"] else ("2", "1")
        c.equal("%s: figures of %r" % (label, key),
                (conn["status"], conn["status2"], conn["counts"], conn["routing"], conn["kyv"]),
                (row["STATUS" + a] or 0, row["STATUS" + b] or 0, [row["QUEUE" + a] or 0, row["QUEUE" + b] or 0],
                 [row["CONNTYPE" + a] or 0, row["CONNTYPE" + b] or 0],
                 [row["KYVTYPE" + a] or 0, row["KYVTYPE" + b] or 0]))
    c.equal(label + ": map window active", m["view"]["active"], 1)


def main():
    bindir = sys.argv[1]
    root = tempfile.mkdtemp(prefix="maps-e2e-")
    try:
        po, db, win = (os.path.join(root, d) for d in ("PO", "database", "windows"))
        os.makedirs(db)
        os.makedirs(win)
        intake_e2e.run([os.path.join(bindir, "postoffice"), "create", po])
        intake_e2e.run([os.path.join(bindir, "postoffice"), "adduser", po, "STATS"], input=(PASSWORD + "\n").encode())
        with open(os.path.join(win, "TALWIEW.INI"), "w") as f:
            f.write("[Database]\nPath=%s\n[DataCollection]\nProcessMessages=1\nDeleteOldStatisticsData=0\n"
                    "[Monitor]\nFirstTimeRunning=1\n[Notification]\nEnableNotification=1\n[VIM]\nUser=STATS\nPath=%s\n" % (db, po))
        c = Checks()

        # 1. The first start: New Map, and Manage Map with nothing to offer yet.
        deliver(bindir, po, 0)
        lines = talwiew(bindir, root, BATCHES[0][0], LOGIN + 'dialog 113 103="Network" OK\ndialog 114 143 OK\nbox OK\n')
        c.true("run 1: New Map was not answered: %r" % lines[:6],
               'dialog 113 "Create New Map" answered: 103="Network" OK' in lines)
        c.true("run 1: Manage Map did not say that no objects are known",
               any(l.startswith('box "') and "has not detected any mail system objects" in l for l in lines))
        first, decoded = read_maps(db)
        c.equal("run 1: maps", [m["title"] for m in decoded["maps"]], ["Network"])
        post_offices = [o["OBJECTID"] for o in intake_e2e.table(db, "OBJECT") if o["OBJECTTYPE"] == 0]
        c.true("run 1: the intake knows no post office", post_offices)
        check_map(c, "run 1", decoded["maps"][0], db, post_offices)

        # 2. The second start restores it: no New Map, and the same bytes written back.
        lines = talwiew(bindir, root, "2026-12-01T12:30", LOGIN)
        c.true("run 2: New Map ran again", not any(l.startswith("dialog 113") for l in lines))
        second, _ = read_maps(db)
        c.equal("run 2: TALWIEWM.CFG as the first run left it", second, first)

        # 3. Without the file: a map of every object through Add All, then the second batch.
        os.rename(os.path.join(db, "TALWIEWM.CFG"), os.path.join(root, "first.cfg"))
        deliver(bindir, po, 1)
        lines = talwiew(bindir, root, BATCHES[1][0],
                        LOGIN + 'dialog 113 103="Everything" OK\ndialog 114 143 OK\n')
        c.true("run 3: Manage Map was not answered",
               'dialog 114 "Manage Map" answered: 143 OK' in lines)
        third, decoded = read_maps(db)
        c.equal("run 3: maps", [m["title"] for m in decoded["maps"]], ["Everything"])
        check_map(c, "run 3", decoded["maps"][0], db, [o["OBJECTID"] for o in intake_e2e.table(db, "OBJECT")])

        # 4. Every save fails: the previous file stays, and the program says so.
        os.makedirs(os.path.join(db, "TALWIEWM.TMP"))
        deliver(bindir, po, 2)
        lines = talwiew(bindir, root, BATCHES[2][0], LOGIN)
        c.true("run 4: no failed save was reported", any("Unable to write to" in l for l in lines))
        fourth, _ = read_maps(db)
        c.equal("run 4: TALWIEWM.CFG after failed saves", fourth, third)
        c.true("run 4: the third batch was not taken in",
               not os.listdir(os.path.join(po, "mail", "STATS", "new")))

        if c.failures:
            print("\n".join(c.failures))
            return 1
        print("1 passed, 0 failed")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
