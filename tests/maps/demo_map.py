#!/usr/bin/python3
"""The demo's map as its screenshot shows it, headless and on X11 under Xvfb.

The demo's steps (scripts/demo) in a directory of their own: a post office with 12
hours of statgen statistics from 8 post offices, talwiew taking them in headless on
the virtual clock (the login and New Map answered), the map
arranged by maps_arrange, then talwiew once more: headless, and on the X11 backend
under its own Xvfb (the login typed with xdotool). Each time the map window must show every post office of the
OBJECT table, their connections, in the same pixels; on X11 the X server's screen must
show what the program drew. The screenshots are left in OUTDIR.

  demo_map.py BINDIR OUTDIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
import intake_e2e  # noqa: E402  (exits 77 without dbfread)
import walk  # noqa: E402  (the X screen, PNG images, the window report's search)
from walk import find  # noqa: E402

PASSWORD = "demo"
START = "2026-12-01T06:00"
END = "2026-12-01T18:00"
POST_OFFICE_GREEN = (0, 255, 0)   # the walls of a post office in normal state
LINE_GRAY = (127, 127, 127)       # a connection in normal state


def read_png(path):
    """A PNG of 8-bit RGB rows, as walk.Image."""
    import struct
    import zlib
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit("%s: not 8-bit RGB" % path)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride, rows, prev, i = width * bpp, [], bytearray(width * bpp), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rgb = bytearray()
        for x in range(width):
            rgb += line[x * bpp:x * bpp + 3]
        rows.append(bytes(rgb))
    return walk.Image(width, height, rows)


class Demo:
    def __init__(self, bindir, outdir):
        self.bindir, self.outdir = bindir, outdir
        self.root = tempfile.mkdtemp(prefix="demo-map-")
        self.po, self.db, self.win = (os.path.join(self.root, d) for d in ("PO", "database", "windows"))

    def tool(self, name):
        return os.path.join(self.bindir, name)

    def prepare(self):
        os.makedirs(self.db)
        os.makedirs(self.win, mode=0o700)
        intake_e2e.run([self.tool("postoffice"), "create", self.po])
        intake_e2e.run([self.tool("postoffice"), "adduser", self.po, "STATS"], input=(PASSWORD + "\n").encode())
        intake_e2e.run([self.tool("statgen"), "--postoffice", self.po, "--mailbox", "STATS", "--offices", "8",
                        "--hours", "12", "--start", START, "--faults", "0.01", "--seed", "1"])

        def ini(name, text):
            with open(os.path.join(self.win, name), "w", newline="") as f:
                f.write(text.replace("\n", "\r\n"))

        dos = lambda p: p.replace("/", "\\")  # noqa: E731
        ini("TALWIEW.INI", "[Database]\nPath=%s\n[DataCollection]\nProcessMessages=1\n"
                           "[Monitor]\nFirstTimeRunning=1\n[VIM]\nUser=STATS\nPath=%s\n" % (dos(self.db), dos(self.po)))
        ini("korvane.ini", "[Korvane Dialogs]\nProgram Path=%s\n[Icon Palette]\nProgram Path=%s\n"
                           % (dos(self.bindir), dos(self.bindir)))
        ini("WIN.INI", "[intl]\nsTime=:\ns1159=AM\ns2359=PM\nsShortDate=MM/dd/yy\niTime=0\niTLzero=1\nsThousand=,\n")

    def env(self, **extra):
        env = dict(os.environ, BRISLE_WINDIR=self.win)
        for name in ("BRISLE_HEADLESS", "BRISLE_CLOCK", "BRISLE_RUN_FOR", "BRISLE_ANSWERS", "BRISLE_SCREENSHOT",
                     "BRISLE_WINDOW_REPORT", "DISPLAY"):
            env.pop(name, None)
        env.update(extra)
        return env

    def headless(self, program, clock, run_for, answers="", screenshot=None):
        path = os.path.join(self.root, "answers")
        with open(path, "w") as f:
            f.write(answers)
        extra = dict(BRISLE_HEADLESS="1", BRISLE_CLOCK="virtual@%s:00" % clock, BRISLE_RUN_FOR=str(run_for),
                     BRISLE_ANSWERS=path, BRISLE_WINDOW_REPORT=os.path.join(self.root, "report.json"))
        if screenshot:
            extra["BRISLE_SCREENSHOT"] = screenshot
        proc = subprocess.run([self.tool(program)], env=self.env(**extra), stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=600)
        if proc.returncode != 0:
            sys.stderr.write(proc.stderr.decode(errors="replace"))
            raise SystemExit("%s ended with %d" % (program, proc.returncode))

    def report(self):
        with open(os.path.join(self.root, "report.json")) as f:
            return json.load(f)

    def on_x11(self, screenshot):
        """talwiew on the X11 backend of an Xvfb of its own: the X server's screen once the
        map window shows, then the program's own screenshot at its end."""
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        display = ":" + number.decode().strip()
        report = os.path.join(self.root, "x11-report.json")
        program = subprocess.Popen([self.tool("talwiew")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=self.env(DISPLAY=display, BRISLE_RUN_FOR="25", BRISLE_SCREENSHOT=screenshot,
                                                BRISLE_WINDOW_REPORT=report))
        screen = walk.Screen(display)
        xdo = lambda *args: subprocess.run(["xdotool"] + [str(a) for a in args], check=True,  # noqa: E731
                                           env=self.env(DISPLAY=display))
        try:
            image, last, typed, proceeded = None, None, False, False
            deadline = time.time() + 40
            while time.time() < deadline and program.poll() is None:
                try:
                    with open(report) as f:
                        r = json.load(f)
                except (OSError, ValueError):
                    time.sleep(0.2)
                    continue
                windows = r.get("windows", [])
                login = find(windows, lambda w: w["text"] == "Brisle View Login")
                confirm = find(windows, lambda w: w["text"] == "Brisle View Login Confirmation")
                if login and not typed:
                    field = find(login["children"], lambda w: w["id"] == 131)
                    left, top, right, bottom = field["rect"]
                    xdo("mousemove", (left + right) // 2, (top + bottom) // 2)
                    xdo("click", "1")
                    xdo("type", "--delay", "60", PASSWORD)
                    xdo("key", "Return")
                    typed = True
                elif confirm and not proceeded:
                    xdo("key", "alt+p")
                    proceeded = True
                elif proceeded and not login and not confirm and find(windows, lambda w: w["text"] == "Network") \
                        and r.get("seq") == (last or {}).get("seq"):
                    image = screen.grab()
                    break
                last = r
                time.sleep(0.5)
            program.wait(60)
            return image, last
        finally:
            if program.poll() is None:
                program.kill()
            screen.close()
            xvfb.terminate()
            xvfb.wait()


def check_map(failures, label, image, frame, post_offices):
    left, top, right, bottom = frame["client"]
    green = image.count((left, top, right, bottom), lambda p: p == POST_OFFICE_GREEN)
    gray = image.count((left, top, right, bottom), lambda p: p == LINE_GRAY)
    if green < 150 * len(post_offices):
        failures.append("%s: %d post office pixels for %d post offices" % (label, green, len(post_offices)))
    if gray < 2000:
        failures.append("%s: %d connection pixels" % (label, gray))


def same(a, b, rect):
    left, top, right, bottom = rect
    return all(a.rows[y][3 * left:3 * right] == b.rows[y][3 * left:3 * right] for y in range(top, bottom))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    bindir, outdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    demo = Demo(bindir, outdir)
    failures = []
    try:
        demo.prepare()
        login = 'dialog 129 131="%s" OK\ndialog 274 OK\n' % PASSWORD
        demo.headless("talwiew", START, 43200, login + 'dialog 113 103="Network" OK\ndialog 114 OK\nbox OK\n')
        demo.headless("maps_arrange", END, 60, login)
        shot = os.path.join(outdir, "demo-headless.png")
        demo.headless("talwiew", END, 60, login, screenshot=shot)
        frame = find(demo.report()["windows"], lambda w: w["text"] == "Network")
        post_offices = [o["NAME"] for o in intake_e2e.table(demo.db, "OBJECT") if o["OBJECTTYPE"] == 0]
        if not frame:
            failures.append("headless: no map window \"Network\"")
        else:
            view = find(frame["children"], lambda w: w["class"] == "AfxFrameOrView")
            headless_image = read_png(shot)
            check_map(failures, "headless", headless_image, view, post_offices)
        if not (shutil.which("Xvfb") and shutil.which("xdotool") and frame):
            print("X11 part skipped: Xvfb or xdotool is not installed" if frame else "")
        else:
            x11_shot = os.path.join(outdir, "demo-x11.png")
            screen, report = demo.on_x11(x11_shot)
            x11_frame = find((report or {}).get("windows", []), lambda w: w["text"] == "Network")
            if screen is None or not x11_frame:
                failures.append("x11: the map window did not show")
            else:
                screen.save(os.path.join(outdir, "demo-x11-screen.png"))
                x11_view = find(x11_frame["children"], lambda w: w["class"] == "AfxFrameOrView")
                check_map(failures, "x11 screen", screen, x11_view, post_offices)
                if x11_view["client"] != view["client"]:
                    failures.append("x11: the map's view at %r, headless at %r" % (x11_view["client"], view["client"]))
                elif not same(screen, headless_image, view["client"]):
                    failures.append("x11: the X server shows the map otherwise than the headless screenshot")
                if os.path.exists(x11_shot) and not same(read_png(x11_shot), headless_image, view["client"]):
                    failures.append("x11: the program's own screenshot differs in the map")
    finally:
        shutil.rmtree(demo.root, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        return 1
    print("1 passed, 0 failed; screenshots in " + outdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
