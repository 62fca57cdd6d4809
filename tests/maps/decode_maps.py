#!/usr/bin/python3
"""A reader of TALWIEWM.CFG written from its format alone, for the maps' end-to-end test.

  decode_maps.py FILE     prints the maps as JSON

decode(data) answers {"version", "placement", "maps": [map...]} where a map is
{"nodes": [node...] (top level; groups carry "members"), "connections": [...],
"properties": {...}, "title", "extent", "group_counter", "view": {...}}. Every object
keeps its class name, schema and fields; decode raises ValueError on anything malformed.
"""
import json
import struct
import sys

SCHEMAS = {"CXPO": 2, "CXMobileUser": 1, "CXDayruneAgent": 1, "CXRouterQueue": 1, "CXExternalQueue": 1,
           "CXPOGroup": 2, "CXRouterConn": 8}
NODES = {"CXPO", "CXMobileUser", "CXDayruneAgent", "CXRouterQueue", "CXExternalQueue", "CXPOGroup"}


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.index = [None]  # classes and objects share one counter from 1

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("data ends at %d" % self.pos)
        value = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return value if len(value) > 1 else value[0]

    def byte(self):
        return self.take("<B")

    def word(self):
        return self.take("<H")

    def short(self):
        return self.take("<h")

    def dword(self):
        return self.take("<I")

    def long(self):
        return self.take("<i")

    def string(self):
        n = self.byte()
        if n == 0xFF:
            n = self.word()
        if self.pos + n > len(self.data):
            raise ValueError("string past the end")
        s = self.data[self.pos:self.pos + n].decode("cp1252")
        self.pos += n
        return s

    def point(self):
        return [self.short(), self.short()]

    def placement(self):
        return {"show": self.dword(), "min": self.point(), "max": self.point(),
                "normal": self.point() + self.point()}

    def obj(self, allowed):
        tag = self.word()
        if tag == 0xFFFF:
            schema, length = self.word(), self.word()
            name = self.data[self.pos:self.pos + length].decode("ascii")
            self.pos += length
            if SCHEMAS.get(name) != schema:
                raise ValueError("class %s schema %d" % (name, schema))
            self.index.append(("class", name))
        elif tag & 0x8000:
            n = tag & 0x7FFF
            if n >= len(self.index) or self.index[n][0] != "class":
                raise ValueError("bad class index %d" % n)
            name = self.index[n][1]
        else:
            raise ValueError("tag %04x where an object must be" % tag)
        if name not in allowed:
            raise ValueError("%s where %s must be" % (name, sorted(allowed)))
        self.index.append(("object", name))
        return self.node(name) if name in NODES else self.connection(name)

    def base(self, name):
        return {"class": name, "selected": self.byte(), "hidden": self.byte(), "status": self.short()}

    def node(self, name):
        n = self.base(name)
        n.update(name=self.string(), id=self.long(), position=self.point(), cell=self.point(), parent=self.long())
        if name == "CXPO":
            n["pending"] = self.long()
        elif name in ("CXRouterQueue", "CXExternalQueue"):
            n["subtype"] = self.word()
        elif name == "CXPOGroup":
            n["members"] = [self.obj(NODES) for _ in range(self.word())]
            n["collapsed"] = self.byte()
        return n

    def connection(self, name):
        c = self.base(name)
        c.update(end1=self.long(), end2=self.long(), shown1=self.long(), shown2=self.long(), start=self.point(),
                 end=self.point(), octant=self.word(), first_half=self.byte(), status2=self.short(),
                 routing=[self.dword(), self.dword()], kyv=[self.dword(), self.dword()],
                 counts=[self.dword(), self.dword()])
        return c

    def map(self):
        m = {"nodes": [self.obj(NODES) for _ in range(self.word())],
             "connections": [self.obj({"CXRouterConn"}) for _ in range(self.word())]}
        m["properties"] = {"name": self.string(), "routing": self.word(), "queue_counts": self.byte(),
                           "kyv_counts": self.byte(), "auto_pos": self.byte(), "auto_mobile": self.byte()}
        m["title"] = self.string()
        m["extent"] = self.point()
        m["group_counter"] = self.long()
        m["view"] = {"placement": self.placement(), "active": self.byte(), "viewport": self.point(),
                     "window": self.point(), "scroll": self.point()}
        return m


def decode(data):
    r = Reader(data)
    out = {"version": r.byte()}
    if out["version"] != 3:
        raise ValueError("version %d" % out["version"])
    out["placement"] = r.placement()
    out["maps"] = [r.map() for _ in range(r.word())]
    if r.pos != len(data):
        raise ValueError("%d bytes after the maps" % (len(data) - r.pos))
    return out


def walk(nodes):
    """Every node of a node list, members after their group."""
    for n in nodes:
        yield n
        yield from walk(n.get("members", []))


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        print(json.dumps(decode(f.read()), indent=1))
