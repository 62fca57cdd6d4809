#!/usr/bin/python3
"""The notifications end to end: the intake of generated statistics with the rules on.

statgen delivers statistics in which some calls fail; talwiew runs the intake headless on
the virtual clock with [Notification] EnableNotification=1 and a rule file whose one rule
(a failed call attempt) highlights the connection and mails ADMIN. Every stored connection
record with a connection error must have its STATUS row, naming the record's two ends, and
its mail in ADMIN's mailbox: subject "TALWIEW: Warning", first line "From: <local> to:
<remote>".

With --dialog there is no rule file: the program starts with the default rules and opens
the Router Connections Notification dialog from its menu (notify_menurun); the answers
turn on the mail of the failed-call rule and pick its recipients in the Message Recipient
dialog (ADMIN is taken; NOBODY, whom the post office does not know, and "admin", listed
already, are refused). The rule file then holds what was chosen, and the same mail
arrives.

  notify_e2e.py BINDIR [--dialog]
"""
import argparse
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


# The answers for the dialog run, in the order the dialogs open: the login, then the rule
# dialog (rule 12's "&2. Action..." is 194), its action dialog (mail on, then its Recipient
# button) and the Message Recipient dialog (name, Add, ..., Done).
DIALOG_ANSWERS = [
    'dialog 167 194 OK',
    'dialog 164 +201 208 OK',
    'dialog 170 209="ADMIN" 211 209="NOBODY" 211 209="admin" 211 210',
]
ROUTER_RULES = ["CNotifyRouterConnTransErr", "CNotifyRouterConnFail", "CNotifyRouterConnLANCall",
                "CNotifyRouterConnTelecom", "CNotifyRouterConnSendFail"]


def run_program(bindir, root, program, seconds):
    env = dict(os.environ)
    env.update(BRISLE_WINDIR=os.path.join(root, "win"), BRISLE_HEADLESS="1",
               BRISLE_CLOCK="virtual@" + intake_e2e.START + ":00", BRISLE_RUN_FOR=str(seconds),
               BRISLE_ANSWERS=os.path.join(root, "answers"))
    return subprocess.Popen([os.path.join(bindir, program[0])] + program[1:], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)


def check_dialog_run(db, err):
    """What the dialogs left: the rule file and the boxes they showed."""
    failures = []
    with open(os.path.join(db, "TALWIEWN.CFG"), "rb") as f:
        rules = decode_rules.decode(f.read())
    if [r["class"] for r in rules[-5:]] != ROUTER_RULES or len(rules) != 15:
        failures.append("rule file order %r" % [r["class"] for r in rules])
    mail = [a for a in rules[-4]["actions"] if a["class"] == "CSendMailAction"]
    if mail != [{"class": "CSendMailAction", "schema": 1, "enabled": 1, "recipients": ["ADMIN"]}]:
        failures.append("rule 12's mail action %r" % mail)
    others = [a for r in rules if r["class"] != "CNotifyRouterConnFail" for a in r["actions"]
              if a["class"] == "CSendMailAction" and (a["enabled"] or a["recipients"])]
    if others:
        failures.append("mail actions of other rules %r" % others)
    for text in ("Invalid mail recipient.", "The recipient name already exists."):
        if not any(line.startswith("box ") and '"%s"' % text in line for line in err.splitlines()):
            failures.append("no box saying %r" % text)
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bindir")
    ap.add_argument("--dialog", action="store_true")
    args = ap.parse_args()
    bindir = args.bindir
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
        answers = ['dialog 129 131="%s" OK' % intake_e2e.PASSWORD, "dialog 274 OK"]
        if args.dialog:
            answers += DIALOG_ANSWERS
            program = ["notify_menurun", "32928"]
        else:
            with open(os.path.join(db, "TALWIEWN.CFG"), "wb") as f:
                f.write(rule_file())
            program = ["talwiew"]
        with open(os.path.join(root, "answers"), "w") as f:
            f.write("\n".join(answers) + "\n")
        proc = run_program(bindir, root, program, 12 * 3600)
        _, err = proc.communicate(timeout=600)
        err = err.decode(errors="replace")
        if proc.returncode != 0:
            sys.stderr.write(err)
            raise SystemExit("%s ended with %d" % (program[0], proc.returncode))

        names = {o["OBJECTID"]: o["NAME"] for o in intake_e2e.table(db, "OBJECT")}
        failed = [c for c in intake_e2e.table(db, "CONN") if c["CONNERROR"]]
        alerts = intake_e2e.table(db, "STATUS")
        if not intake_e2e.table(db, "CONN"):
            print("the intake stored no connection records: nothing to judge the rules by", file=sys.stderr)
            return 77
        failures = check_dialog_run(db, err) if args.dialog else []
        if not failed:
            failures.append("the generated statistics hold no failed call")
        want = sorted((c["LOCALPO"], c["REMOTEPO"], "A call attempt failed: " + CONN_TEXTS[int(c["CONNERROR"])])
                      for c in failed)
        # With the default rules others fire too; only the failed-call rule mails.
        calls = [a for a in alerts if a["RULENUM"] == 12]
        got = sorted((a["OBJECT1"], a["OBJECT2"], a["DESCRIPT"]) for a in calls)
        if got != want:
            failures.append("STATUS rows %r, want %r" % (got[:5], want[:5]))
        if any(a["STATUS"] != 1 for a in calls) or (not args.dialog and len(calls) != len(alerts)):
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
