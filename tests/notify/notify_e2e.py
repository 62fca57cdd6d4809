#!/usr/bin/python3
"""The notifications end to end: the intake of generated statistics with the rules on.

statgen delivers statistics in which some calls fail; talwiew runs the intake headless on
the virtual clock with [Notification] EnableNotification=1 and a rule file whose one rule
(a failed call attempt) highlights the connection and mails ADMIN. Every stored connection
record with a connection error must have its STATUS row, naming the record's two ends, and
its mail in ADMIN's mailbox: subject "TALWIEW: Warning", first line "From: <local> to:
<remote>".

  notify_e2e.py BINDIR
"""
import email
import email.policy
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import decode_rules  # noqa: E402
import intake_e2e  # noqa: E402  (exits 77 without dbfread)

CONN_TEXTS = {1: "Unknown connection error code", 2: "Data connection lost", 3: "Connection terminated from keyboard",
              4: "Brisle address not available", 5: "Destination post office temporarily shut down",
              6: "Serial port not available", 7: "Specified transport not available", 8: "Data connection not made",
              9: "Packet system connection not made", 10: "Brisle protocol connection not made",
              11: "Destination name incorrect", 12: "Connection refused -- no r/o allowed",
              13: "Connection refused -- USR file missing", 14: "Connection refused -- account locked",
              15: "Connection refused -- incorrect password",
              16: "Connection refused -- no password set for non-home post office user",
              17: "Connection refused -- password too short", 18: "Connection refused -- pre-expired password",
              19: "Connection refused -- password expired"}


def rule_file():
    off = lambda cls, **kw: dict({"class": cls, "schema": 1, "enabled": 0}, **kw)
    return decode_rules.encode([{
        "class": "CNotifyRouterConnFail", "schema": 1, "enabled": 1, "threshold": None, "actions": [
            off("CAddObjtoViewAction", map=""),
            dict(off("CHiLiteAction", level=0), enabled=1),
            off("CAlertBoxAction"),
            off("CBeepAction"),
            dict(off("CSendMailAction", recipients=["ADMIN"]), enabled=1),
            off("CPageAction", recipients=[], short=1)]}])


def mails(po, user):
    box = os.path.join(po, "mail", user)
    out = []
    for sub in ("new", "cur"):
        for name in sorted(os.listdir(os.path.join(box, sub))):
            with open(os.path.join(box, sub, name), "rb") as f:
                msg = email.message_from_binary_file(f, policy=email.policy.default)
            part = msg.get_body(preferencelist=("plain",))
            out.append((str(msg["subject"]), part.get_content().replace("\r", "") if part else ""))
    return out


def main():
    bindir = sys.argv[1]
    root = tempfile.mkdtemp(prefix="notify-e2e-")
    try:
        po, db, win = (os.path.join(root, d) for d in ("PO", "DB", "win"))
        os.makedirs(db)
        os.makedirs(win)
        tool = os.path.join(bindir, "postoffice")
        intake_e2e.run([tool, "create", po])
        for user in ("STATS", "ADMIN"):
            intake_e2e.run([tool, "adduser", po, user], input=(intake_e2e.PASSWORD + "\n").encode())
        intake_e2e.run([os.path.join(bindir, "statgen"), "--postoffice", po, "--mailbox", "STATS", "--offices", "10",
                        "--hours", "12", "--start", intake_e2e.START, "--seed", "5"])
        with open(os.path.join(win, "TALWIEW.INI"), "w") as f:
            f.write("[Database]\nPath=%s\n[DataCollection]\nProcessMessages=1\nDeleteOldStatisticsData=0\n"
                    "[Monitor]\nFirstTimeRunning=1\n[Notification]\nEnableNotification=1\n"
                    "[VIM]\nUser=STATS\nPath=%s\n" % (db, po))
        with open(os.path.join(db, "TALWIEWN.CFG"), "wb") as f:
            f.write(rule_file())
        with open(os.path.join(root, "answers"), "w") as f:
            f.write('dialog 129 131="%s" OK\ndialog 274 OK\n' % intake_e2e.PASSWORD)
        proc = intake_e2e.talwiew(bindir, root, 12 * 3600)
        _, err = proc.communicate(timeout=600)
        if proc.returncode != 0:
            sys.stderr.write(err.decode(errors="replace"))
            raise SystemExit("talwiew ended with %d" % proc.returncode)

        names = {o["OBJECTID"]: o["NAME"] for o in intake_e2e.table(db, "OBJECT")}
        failed = [c for c in intake_e2e.table(db, "CONN") if c["CONNERROR"]]
        alerts = intake_e2e.table(db, "STATUS")
        if not intake_e2e.table(db, "CONN"):
            print("the intake stored no connection records: nothing to judge the rules by", file=sys.stderr)
            return 77
        failures = []
        if not failed:
            failures.append("the generated statistics hold no failed call")
        want = sorted((c["LOCALPO"], c["REMOTEPO"], "A call attempt failed: " + CONN_TEXTS[int(c["CONNERROR"])])
                      for c in failed)
        got = sorted((a["OBJECT1"], a["OBJECT2"], a["DESCRIPT"]) for a in alerts)
        if got != want:
            failures.append("STATUS rows %r, want %r" % (got[:5], want[:5]))
        if any(a["RULENUM"] != 12 or a["STATUS"] != 1 for a in alerts):
            failures.append("STATUS rows of another rule or status")
        sent = mails(po, "ADMIN")
        want_mail = sorted(("TALWIEW: Warning", "From: %s to: %s" % (names[c["LOCALPO"]], names[c["REMOTEPO"]]))
                           for c in failed)
        got_mail = sorted((s, body.split("\n")[0]) for s, body in sent)
        if got_mail != want_mail:
            failures.append("mail %r, want %r" % (got_mail[:5], want_mail[:5]))
        if failures:
            print("\n".join(failures))
            return 1
        print("1 passed, 0 failed")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
