#!/usr/bin/env python3
"""The program as a person meets it: talwiew under Xvfb, driven with real X input.

Before the walk, the program takes in a little statistics headless (its answers file
makes the map "Walk" through New Map), so that a map window with post offices greets the
walk. The walk logs in (types the name and password, presses Return, proceeds), opens
every top-level menu by its mnemonic, chooses every enabled command that opens a dialog
or a box and closes it with Return or Escape, right-clicks the map and a post office and
chooses from their pop-up menus (the table POPUPS), moves the main window by its
caption, minimises and restores it, and ends the program with File - Exit. After each step it checks what a
person would see: the windows, their captions and buttons as the window system reads
them (BRISLE_WINDOW_REPORT), and the screen image of the X server at their places. Every
step leaves a screenshot in the output directory.

Usage: walk.py BINDIR OUTDIR   (xdotool and Xvfb on PATH)
"""

import ctypes
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

class Dialog:
    """A dialog or box with its caption (and a control showing text, when given), opened by
    the key open (for one inside another dialog) and closed by the key close; the steps
    inside are taken before it is closed."""

    def __init__(self, caption, close, open=None, text=None, inside=()):
        self.caption, self.close, self.open, self.text, self.inside = caption, close, open, text, inside


class Keys:
    """Keys pressed inside a dialog (to switch on what another step needs)."""

    def __init__(self, *keys):
        self.keys = keys


class Nothing:
    """A command that opens nothing to look at."""

    def __init__(self, why):
        self.why = why


class Exit:
    """File - Exit: chosen last."""


NO_RULES = "Notification rules are not available in this version."

# What each enabled command of the main window's menus does, by the menu's and the item's
# texts as the menus show them. A dialog or window that a later change adds to a menu gets
# its line here (and the dialogs it opens, as steps inside); an enabled command that is not
# listed fails the walk.
COMMANDS = {
    ("&File", "&New Map..."): Dialog("Create New Map", "Escape"),
    ("&File", "&Close"): Nothing("minimises the map window"),
    ("&File", "&Delete Map"): Dialog("TALWIEW", "Return", text="Permanently delete map 'Walk'?"),
    ("&File", "&Print...\tCtrl+P"): Dialog("Print", "Escape"),
    ("&Edit", "S&elect All"): Nothing("selects the map's objects"),
    ("&Map", "&Show Message Routing"): Nothing("shows the map's message routing"),
    ("&Map", "Show &KYV Messages"): Nothing("shows the map's directory exchange"),
    ("&Map", "&Properties..."): Dialog("Map Properties", "Escape"),
    ("&Map", "&Manage Map..."): Dialog("Manage Map", "Escape"),
    ("&Map", "Zoom &Out"): Nothing("draws the map smaller"),
    ("&Window", "&Cascade"): Nothing("arranges the map windows"),
    ("&Window", "&Tile"): Nothing("arranges the map windows"),
    ("&Window", "&Arrange Icons"): Nothing("arranges minimised map windows"),
    ("&Window", "&1 Walk"): Nothing("activates the map window"),
    ("&File", "&Login..."): Dialog("Brisle View Login", "Escape"),
    ("&File", "P&rint Setup..."): Dialog("Print Setup", "Escape"),
    ("&File", "E&xit"): Exit(),
    ("&Notification", "&Post Offices..."): Dialog("Post Office Notification", "Escape", inside=[
        Dialog("Notification Action", "Escape", open="alt+1", inside=[
            Keys("alt+s"),  # mail on: its Recipient button is enabled
            Dialog("Message Recipient", "Escape", open="alt+r"),
            Keys("alt+p"),  # page on: its Recipient button is enabled
            Dialog("Page Recipient", "Escape", open="alt+c"),
        ]),
    ]),
    ("&Notification", "&KYV Post Offices..."): Dialog("KYV Post Office Notification", "Escape"),
    ("&Notification", "&Router Connections..."): Dialog("Router Connections Notification", "Escape"),
    ("&Notification", "&Message Queues..."): Dialog("Message Queue Notification", "Escape"),
    ("&Notification", "&Enable Notification"): Nothing("switches notification on or off"),
    ("&Tools", "&Process Statistics Messages"): Nothing("switches message processing on or off"),
    ("&Tools", "System &Options..."): Dialog("System Options", "Escape"),
    ("&Tools", "&Glinttray..."): Dialog("Customize", "Escape"),
    ("&Tools", "&Run Reports"): Dialog("Run Reports", "Escape"),
    ("&Help", "&Contents\tF1"): Dialog("Brisle View Help", "alt+F4"),
    ("&Help", "&Using Help"): Dialog("Brisle View Help", "alt+F4"),
    ("&Help", "&About Brisle View..."): Dialog("About Korvane Brisle View", "Return"),
}

# The pop-up menus of the map window: where the walk right-clicks (a point of the map's
# view, in map units at 100 %: the first post office stands at (20, 10) with its 33-unit
# cell), the items the menu must show in order (" -" after a grayed one), and the item
# chosen with the dialog it opens.
POPUPS = [
    ("the map", (400, 300),
     ["Show Message Routing", "Show KYV Messages", "Properties...", "Manage Map...", "Zoom In -", "Zoom Out",
      "Select All", "Close", "Delete Map", "Print..."],
     "Properties...", Dialog("Map Properties", "Escape")),
    ("a post office", (36, 26), None, "Post Office Information", Dialog("Post Office Information", "Escape")),
]

MAIN_TITLE = "Brisle View"
PASSWORD = "walk"
TIMEOUT = 20  # seconds for anything to appear on the screen

# Colours of the window system's default scheme.
CAPTION_BLUE = (0, 0, 128)
FRAME_BLACK = (0, 0, 0)
BUTTON_FACE = (192, 192, 192)
WHITE = (255, 255, 255)


class WalkFailed(Exception):
    pass


# ---- The X screen, read as a person sees it ----

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The root window of the X server, as RGB rows."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise WalkFailed("cannot open the X display " + display)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def grab(self, width=1024, height=768):
        p = self.x11.XGetImage(self.display, self.root, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        img = p.contents
        if img.bits_per_pixel != 32:
            raise WalkFailed("the X screen has %d bits per pixel, not 32" % img.bits_per_pixel)
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        bpl, w, h = img.bytes_per_line, img.width, img.height
        self.x11.XDestroyImage(p)
        rows = []
        for y in range(h):
            line = raw[y * bpl:y * bpl + w * 4]
            px = bytearray(w * 3)
            px[0::3] = line[2::4]
            px[1::3] = line[1::4]
            px[2::3] = line[0::4]
            rows.append(bytes(px))
        return Image(w, h, rows)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class Image:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        r = self.rows[y]
        return (r[3 * x], r[3 * x + 1], r[3 * x + 2])

    def count(self, rect, test):
        left, top, right, bottom = rect
        n = 0
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                if test(self.pixel(x, y)):
                    n += 1
        return n

    def save(self, path):
        raw = b"".join(b"\0" + r for r in self.rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


def dark(p):
    return p is not None and sum(p) < 3 * 96


# ---- The walk ----

class Walk:
    def __init__(self, bindir, outdir):
        self.bindir, self.outdir = bindir, outdir
        self.step = 0
        self.work = tempfile.mkdtemp(prefix="x11walk-")
        self.report_path = os.path.join(self.work, "windows.json")
        self.xvfb = None
        self.program = None
        self.screen = None
        self.env = None

    # -- setting up --

    def start_x(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + TIMEOUT
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise WalkFailed("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.screen = Screen(self.display)

    def make_post_office(self):
        """A post office with an empty STATS mailbox and a Windows directory for it."""
        po = os.path.join(self.work, "PO")
        database = os.path.join(self.work, "database")
        windows = os.path.join(self.work, "windows")
        os.makedirs(database)
        os.makedirs(windows, mode=0o700)
        tool = os.path.join(self.bindir, "postoffice")
        subprocess.run([tool, "create", po], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([tool, "adduser", po, "STATS"], input=PASSWORD + "\n", text=True, check=True,
                       stdout=subprocess.DEVNULL)

        def dos(path):
            return path.replace("/", "\\")

        def ini(name, text):
            with open(os.path.join(windows, name), "w", newline="") as f:
                f.write(text.replace("\n", "\r\n"))

        ini("TALWIEW.INI", "[Database]\nPath=%s\n[DataCollection]\nProcessMessages=1\n[Monitor]\nFirstTimeRunning=1\n"
                           "[VIM]\nPath=%s\n" % (dos(database), dos(po)))
        ini("korvane.ini", "[Korvane Dialogs]\nProgram Path=%s\n[Icon Palette]\nProgram Path=%s\n"
                           % (dos(self.bindir), dos(self.bindir)))
        ini("WIN.INI", "[intl]\nsTime=:\ns1159=AM\ns2359=PM\nsShortDate=MM/dd/yy\niTime=0\niTLzero=1\nsThousand=,\n")
        self.env = dict(os.environ, DISPLAY=self.display, BRISLE_WINDIR=windows, BRISLE_WINDOW_REPORT=self.report_path)
        for name in ("BRISLE_HEADLESS", "BRISLE_CLOCK", "BRISLE_RUN_FOR", "BRISLE_ANSWERS", "BRISLE_SCREENSHOT"):
            self.env.pop(name, None)
        # Two hours of three post offices, taken in headless on the virtual clock: the map
        # "Walk" is made by New Map at the first start and the post offices join it.
        subprocess.run([os.path.join(self.bindir, "statgen"), "--postoffice", po, "--mailbox", "STATS", "--offices", "3",
                        "--hours", "2", "--start", "2026-12-01T06:00", "--seed", "5"], check=True,
                       stdout=subprocess.DEVNULL)
        answers = os.path.join(self.work, "answers")
        with open(answers, "w") as f:
            f.write('dialog 129 130="STATS" 131="%s" OK\ndialog 274 OK\ndialog 113 103="Walk" OK\ndialog 114 OK\nbox OK\n' % PASSWORD)
        headless = dict(self.env, BRISLE_HEADLESS="1", BRISLE_CLOCK="virtual@2026-12-01T06:00:00",
                        BRISLE_RUN_FOR="7200", BRISLE_ANSWERS=answers)
        headless.pop("BRISLE_WINDOW_REPORT")
        subprocess.run([os.path.join(self.bindir, "talwiew")], env=headless, cwd=self.work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def start_program(self):
        self.log = open(os.path.join(self.outdir, "talwiew.log"), "w")
        self.program = subprocess.Popen([os.path.join(self.bindir, "talwiew")], env=self.env, cwd=self.work,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def close(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if self.screen:
            self.screen.close()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    # -- what the window system says --

    def report(self):
        for _ in range(20):
            try:
                with open(self.report_path) as f:
                    return json.load(f)
            except (OSError, ValueError):
                time.sleep(0.05)
        return {"seq": 0, "windows": []}

    def settled(self):
        """The report once it has stayed the same for a moment (the program waits for input)."""
        last, since = None, time.time()
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            r = self.report()
            if r.get("seq") != (last or {}).get("seq"):
                last, since = r, time.time()
            elif time.time() - since > 0.4:
                return last
            time.sleep(0.05)
        return last or self.report()

    def wait_for(self, what, predicate):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            if self.program.poll() is not None:
                self.fail("the program ended (status %s) while waiting for %s" % (self.program.returncode, what))
            r = self.settled()
            found = predicate(r)
            if found:
                return found
            time.sleep(0.1)
        self.fail("did not see %s (windows shown: %r)" % (what, [w["text"] for w in self.tops(r)]))

    @staticmethod
    def tops(r):
        return r.get("windows", [])

    def active(self, r):
        for w in self.tops(r):
            if w["hwnd"] == r.get("active"):
                return w
        return None

    def main(self, r):
        for w in self.tops(r):
            # The title names the active map after a dash.
            title = w["text"]
            if (title == MAIN_TITLE or title.startswith(MAIN_TITLE + " - ")) and "menu" in w and not w["class"].startswith("#"):
                return w
        return None

    # -- input --

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def key(self, *keys):
        self.xdo("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "60", text)

    def click(self, x, y, repeat=1):
        self.xdo("mousemove", x, y)
        time.sleep(0.1)
        self.xdo("click", "--repeat", repeat, "--delay", "100", "1")

    # -- checks and screenshots --

    def shot(self, name):
        self.step += 1
        image = self.screen.grab()
        image.save(os.path.join(self.outdir, "%02d-%s.png" % (self.step, name)))
        return image

    def fail(self, why):
        try:
            self.shot("failed")
        except Exception:
            pass
        raise WalkFailed(why)

    def check(self, ok, why):
        if not ok:
            self.fail(why)

    def check_window_on_screen(self, w, image):
        """A dialog as the screen shows it: its active caption, every push button drawn, no
        combo box with a scroll bar beside its drop-down button."""
        left, top, right, bottom = w["rect"]
        caption = (left + 4, top + 4, right - 4, top + 20)
        self.check(image.count(caption, lambda p: p == CAPTION_BLUE) > 100,
                   "the screen does not show the active caption of \"%s\"" % w["text"])
        for c in w["children"]:
            if c["class"].upper() == "COMBOBOX":
                self.check(c["client"] == c["rect"], "combo box %d of \"%s\" shows a scroll bar of its own"
                           % (c["id"], w["text"]))
            if c["class"].upper() != "BUTTON" or (c["style"] & 0x0F) not in (0, 1):
                continue
            l, t, r, b = c["rect"]
            self.check(r > l and b > t and l >= left and r <= right and t >= top and b <= bottom,
                       "button \"%s\" of \"%s\" lies outside its dialog" % (c["text"], w["text"]))
            # The frame's top line, and the caption (black, or gray when disabled) on the face.
            frame = image.count((l, t, r, t + 1), lambda p: p == FRAME_BLACK)
            text = image.count((l + 5, t + 5, r - 5, b - 5), lambda p: p not in (BUTTON_FACE, WHITE))
            self.check(frame > (r - l) // 2 and text > 5,
                       "the screen does not show button \"%s\" of \"%s\"" % (c["text"], w["text"]))

    def only_main(self, r):
        """The main window when it is the only one shown and the active one."""
        m = self.main(r)
        others = [w for w in self.tops(r) if w is not m]
        return m if m and not others and r.get("active") == m["hwnd"] else None

    # -- the steps --

    def log_in(self):
        login = self.wait_for("the login dialog", lambda r: (lambda a: a if a and a["text"] == "Brisle View Login"
                                                            else None)(self.active(r)))
        image = self.shot("login")
        self.check_window_on_screen(login, image)
        # The name (unless the dialog offers it from the last login) and the password, each
        # typed into its field after a click on it.
        fields = {c["id"]: c for c in login["children"]}
        for ident, text in ((130, "STATS"), (131, PASSWORD)):
            if fields[ident]["text"] == text:
                continue
            l, t, r, b = fields[ident]["rect"]
            self.click((l + r) // 2, (t + b) // 2)
            self.type(text)
        self.shot("login-typed")
        self.key("Return")
        confirm = self.wait_for("the login confirmation", lambda r: (lambda a: a if a and a["text"] ==
                                "Brisle View Login Confirmation" else None)(self.active(r)))
        image = self.shot("login-confirmation")
        self.check_window_on_screen(confirm, image)
        texts = [c["text"] for c in confirm["children"]]
        self.check("STATS" in texts, "the confirmation does not show the login name")
        self.key("alt+p")
        # The map read at the start is there: no New Map.
        main = self.wait_for("the main window after the login", self.only_main)
        image = self.shot("logged-in")
        self.check_client(main, image)
        return main

    def map_view(self, main):
        """The view of the map window "Walk" inside the main window."""
        frame = find(main["children"], lambda w: w["text"] == "Walk")
        self.check(frame, "the map window \"Walk\" is not shown")
        view = find(frame["children"], lambda w: w["class"] == "AfxFrameOrView")
        self.check(view, "the map window has no view")
        return view

    def check_client(self, main, image):
        client = [c for c in main["children"] if c["class"].upper() == "MDICLIENT"]
        self.check(client, "the main window has no MDI client")
        c = client[0]
        self.check(c["client"] == c["rect"], "the MDI client shows scroll bars (client %s in %s)"
                   % (c["client"], c["rect"]))
        # The map window draws its post offices: the walls of post offices in normal state.
        left, top, right, bottom = self.map_view(main)["client"]
        self.check(image.count((left, top, right, bottom), lambda p: p == (0, 255, 0)) > 150,
                   "the screen does not show the map's post offices")

    def walk_popups(self, main):
        """Each pop-up menu of POPUPS: right-clicked, its items checked, its item chosen and the
        dialog it opens visited."""
        for what, (x, y), items, choice, dialog in POPUPS:
            left, top, _, _ = self.map_view(self.main(self.settled()))["client"]
            self.xdo("mousemove", left + x, top + y)
            time.sleep(0.1)
            self.xdo("click", "3")
            popup = self.wait_for("the pop-up menu of %s" % what, lambda r: next(
                (w for w in self.tops(r) if w["class"] == "#32768" and w.get("menu")), None))
            self.shot("popup-" + slug(what))
            shown = [i["text"] + (" -" if i["grayed"] else "") for i in popup["menu"]]
            if items is not None:
                self.check(shown == items, "the pop-up menu of %s shows %r" % (what, shown))
            index = next((k for k, i in enumerate(popup["menu"]) if i["text"].startswith(choice)), None)
            self.check(index is not None, "the pop-up menu of %s has no \"%s\"" % (what, choice))
            self.key(*(["Down"] * (index + 1) + ["Return"]))
            self.visit(dialog, "popup-" + slug(what) + "-" + slug(choice), "the pop-up menu of " + what, self.only_main)

    def walk_menus(self, main):
        bar = [item["text"] for item in main["menu"]]
        exit_seen = False
        for title in bar:
            letter = mnemonic(title)
            self.check(letter, "menu \"%s\" has no mnemonic" % title)
            items = self.open_menu(letter, title)
            self.shot("menu-" + slug(title))
            self.key("Escape", "Escape")
            self.wait_for("the menu \"%s\" closed" % title, self.only_main)
            for item in items:
                if item["separator"] or item["grayed"] or item["popup"]:
                    continue
                what = COMMANDS.get((title, item["text"]))
                self.check(what is not None, "the enabled command \"%s\" of menu \"%s\" is not in the walk's table"
                           % (item["text"], title))
                exit_seen = exit_seen or isinstance(what, Exit)
                if isinstance(what, Dialog):
                    self.choose(letter, title, item, what)
        self.check(exit_seen, "File - Exit is not enabled")

    def open_menu(self, letter, title):
        self.key("alt+" + letter.lower())
        popup = self.wait_for("the menu \"%s\"" % title, lambda r: next(
            (w for w in self.tops(r) if w["class"] == "#32768" and w.get("menu")), None))
        return popup["menu"]

    def choose(self, letter, title, item, dialog):
        self.open_menu(letter, title)
        self.key(mnemonic(item["text"]).lower())
        self.visit(dialog, slug(title) + "-" + slug(item["text"]), title + " - " + item["text"], self.only_main)

    def visit(self, dialog, name, source, back):
        """A dialog just opened: checked, its inside steps taken, closed, and the window
        before it (found by back) active again."""
        seen = self.wait_for("\"%s\" from %s" % (dialog.caption, source), lambda r: (
            lambda a: a if a and a["text"] == dialog.caption else None)(self.active(r)))
        image = self.shot(name)
        self.check_window_on_screen(seen, image)
        if dialog.text:
            self.check(any(c["text"] == dialog.text for c in seen["children"]),
                       "\"%s\" does not show \"%s\"" % (dialog.caption, dialog.text))
        this = lambda r: (lambda a: a if a and a["hwnd"] == seen["hwnd"] else None)(self.active(r))
        for step in dialog.inside:
            if isinstance(step, Keys):
                self.key(*step.keys)
                self.settled()
            else:
                self.key(step.open)
                self.visit(step, name + "-" + slug(step.caption), dialog.caption, this)
        self.key(dialog.close)
        self.wait_for("\"%s\" closed with %s" % (dialog.caption, dialog.close), back)

    def move_main(self, main):
        left, top, right, bottom = main["rect"]
        x, y = (left + right) // 2, top + 12
        self.xdo("mousemove", x, y)
        time.sleep(0.1)
        self.xdo("mousedown", "1")
        for k in range(1, 5):
            time.sleep(0.05)
            self.xdo("mousemove", x + 15 * k, y + 10 * k)
        time.sleep(0.1)
        self.xdo("mouseup", "1")
        moved = self.wait_for("the main window moved by its caption", lambda r: (
            lambda m: m if m and m["rect"] == [left + 60, top + 40, right + 60, bottom + 40] else None)(self.main(r)))
        image = self.shot("moved")
        self.check(image.count((left + 64, top + 44, right + 56, top + 60), lambda p: p == CAPTION_BLUE) > 1000,
                   "the screen does not show the main window's caption where it moved")
        return moved

    def minimise_and_restore(self, main):
        left, top, right, bottom = main["rect"]
        # The minimise box: left of the maximise box at the caption's right end.
        self.click(right - 4 - 18 - 9, top + 4 + 10)
        icon = self.wait_for("the main window minimised", lambda r: (
            lambda m: m if m and m["minimized"] else None)(self.main(r)))
        image = self.shot("minimised")
        l, t, r, b = icon["rect"]
        self.check((r - l, b - t) == (32, 32), "the minimised main window is not an icon: %s" % icon["rect"])
        # The program's own icon (its blue with yellow nodes), its title under it.
        self.check(image.count((l, t, r, b), lambda p: p == (0, 0, 128)) > 200 and
                   image.count((l, t, r, b), lambda p: p == (255, 255, 0)) > 30,
                   "the icon is not the program's own")
        self.check(image.count((l - 22, b + 1, r + 22, b + 20), dark) > 30, "no title under the icon")
        self.click((l + r) // 2, (t + b) // 2, repeat=2)
        restored = self.wait_for("the main window restored", lambda r: (
            lambda m: m if m and not m["minimized"] and m["rect"] == main["rect"] else None)(self.main(r)))
        self.wait_for("the main window active again", self.only_main)
        image = self.shot("restored")
        self.check(image.count((l - 22, b + 1, r + 22, b + 20), dark) == 0, "the icon's title stayed on the screen")
        self.check_client(restored, image)

    def exit_by_menu(self):
        self.key("alt+f")
        self.wait_for("the File menu", lambda r: next((w for w in self.tops(r) if w["class"] == "#32768"), None))
        self.shot("exit")
        self.key("x")
        try:
            status = self.program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("File - Exit did not end the program")
        self.check(status == 0, "the program ended with status %d" % status)
        self.shot("ended")


def find(windows, test):
    for w in windows:
        if test(w):
            return w
        found = find(w.get("children", []), test)
        if found:
            return found
    return None


def mnemonic(text):
    i = 0
    while i + 1 < len(text):
        if text[i] == "&":
            if text[i + 1] != "&":
                return text[i + 1]
            i += 1
        i += 1
    return None


def slug(text):
    out = "".join(c.lower() if c.isalnum() else "-" for c in text.replace("&", "").split("\t")[0])
    return "-".join(p for p in out.split("-") if p)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    bindir, outdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    walk = Walk(bindir, outdir)
    try:
        walk.start_x()
        walk.make_post_office()
        walk.start_program()
        main_window = walk.log_in()
        walk.walk_menus(main_window)
        walk.walk_popups(main_window)
        moved = walk.move_main(walk.main(walk.settled()))
        walk.minimise_and_restore(moved)
        walk.exit_by_menu()
    except WalkFailed as e:
        print("walk failed at step %d: %s" % (walk.step, e))
        print("screenshots and the program's output: " + outdir)
        return 1
    finally:
        walk.close()
    print("walk: %d steps, screenshots in %s" % (walk.step, outdir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
