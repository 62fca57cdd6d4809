#!/usr/bin/env python3
"""Reads and writes rule files (the class library's archive format) without our C++ code.

  decode_rules.py FILE                     prints the rules as JSON
  decode_rules.py FILE --expect JSON       compares them with the rules in JSON

encode() writes rules given in the same JSON form."""
import json
import struct
import sys

THRESHOLD_BYTES = {"CNotifyPOSize": 4, "CNotifyPOReclaim": 0, "CNotifyKYVPOError": 0, "CNotifyRouterConnFail": 0}


class Reader:
    def __init__(self, data):
        self.data, self.pos, self.index = data, 0, [None]  # index 0: the null entry

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("data ends at %d" % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def byte(self):
        return self.take(1)[0]

    def word(self):
        return struct.unpack("<H", self.take(2))[0]

    def dword(self):
        return struct.unpack("<I", self.take(4))[0]

    def string(self):
        n = self.byte()
        if n == 0xFF:
            n = self.word()
        return self.take(n).decode("latin-1")

    def obj(self):
        """An object record: its class name and its decoded fields."""
        tag = self.word()
        if tag == 0xFFFF:
            schema = self.word()
            name = self.take(self.word()).decode("ascii")
            self.index.append((name, schema))
        elif tag & 0x8000:
            name, schema = self.index[tag & 0x7FFF]
        else:
            raise ValueError("object reference or null at %d" % (self.pos - 2))
        self.index.append("object")
        return name, schema, self.fields(name)

    def fields(self, name):
        if name == "CObList":
            return [self.obj() for _ in range(self.word())]
        if name == "CStringList":
            return [self.string() for _ in range(self.word())]
        enabled = self.byte()
        if name.startswith("CNotify"):
            _, schema, actions = self.obj()
            width = THRESHOLD_BYTES.get(name, 2)
            threshold = {0: None, 2: self.word, 4: self.dword}[width]() if width else None
            return {"enabled": enabled, "actions": [{"class": a[0], "schema": a[1], **a[2]} for a in actions],
                    "threshold": threshold}
        out = {"enabled": enabled}
        if name == "CAddObjtoViewAction":
            out["map"] = self.string()
        elif name == "CHiLiteAction":
            out["level"] = self.word()
        elif name in ("CSendMailAction", "CPageAction"):
            out["recipients"] = self.obj()[2]
            if name == "CPageAction":
                out["short"] = self.byte()
        return out


class Writer:
    def __init__(self):
        self.out, self.count, self.classes = bytearray(), 0, {}

    def word(self, w):
        self.out += struct.pack("<H", w)

    def string(self, t):
        b = t.encode("latin-1")
        self.out += bytes([len(b)]) if len(b) < 255 else b"\xff" + struct.pack("<H", len(b))
        self.out += b

    def tag(self, name, schema):
        if name in self.classes:
            self.word(0x8000 | self.classes[name])
        else:
            self.word(0xFFFF)
            self.word(schema)
            self.word(len(name))
            self.out += name.encode("ascii")
            self.count += 1
            self.classes[name] = self.count
        self.count += 1  # the object

    def strings(self, items):
        self.tag("CStringList", 0)
        self.word(len(items))
        for t in items:
            self.string(t)

    def action(self, a):
        self.tag(a["class"], 1)
        self.out.append(a["enabled"])
        if "map" in a:
            self.string(a["map"])
        if "level" in a:
            self.word(a["level"])
        if "recipients" in a:
            self.strings(a["recipients"])
        if "short" in a:
            self.out.append(a["short"])

    def rule(self, r):
        self.tag(r["class"], 1)
        self.out.append(r["enabled"])
        self.tag("CObList", 0)
        self.word(len(r["actions"]))
        for a in r["actions"]:
            self.action(a)
        width = THRESHOLD_BYTES.get(r["class"], 2)
        if width:
            self.out += struct.pack("<H" if width == 2 else "<I", r["threshold"])


def encode(rules):
    w = Writer()
    w.word(len(rules))
    for r in rules:
        w.rule(r)
    return bytes(w.out)


def decode(data):
    r = Reader(data)
    rules = []
    for _ in range(r.word()):
        name, schema, fields = r.obj()
        rules.append({"class": name, "schema": schema, **fields})
    if r.pos != len(data):
        raise ValueError("%d bytes after the rules" % (len(data) - r.pos))
    return rules


if __name__ == "__main__":
    rules = decode(open(sys.argv[1], "rb").read())
    if len(sys.argv) > 3 and sys.argv[2] == "--expect":
        expected = json.load(open(sys.argv[3]))
        if rules != expected:
            print(json.dumps(rules, indent=1))
            sys.exit("the rules differ from " + sys.argv[3])
        print("1 passed, 0 failed")
    else:
        print(json.dumps(rules, indent=1))
