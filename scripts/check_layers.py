#!/usr/bin/env python3
"""Keeps the layers of the runtime library true.

    check_layers.py SOURCE_DIR LAYERS_FILE

LAYERS_FILE is written by CMake: one line per layer, "name|folder|system|deps"
(system: 1 for Qt, POSIX and libjpeg, qt for Qt only, 0 for none; deps
comma-separated, each declared before the layer that names it). A
library source of a layer (a .cpp or .h directly in its folder) may include
headers of its own layer and of the layers it depends on, directly or through
others; an include of any other layer's header points up (or sideways) and
fails. Only layers marked as system layers (the platform layer, the forms, the
designer) may include Qt, POSIX or libjpeg headers; the layers marked qt (the
drivers, whose dialogs are Qt widgets) Qt's alone. Tests, fuzz targets,
testing helpers, benchmarks and examples are not library sources and are
exempt. Prints every offence and exits with 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# System headers that only the system layers may include.
POSIX_HEADERS = {
    "unistd.h", "fcntl.h", "pthread.h", "dlfcn.h", "dirent.h", "poll.h", "semaphore.h",
    "pwd.h", "grp.h", "syslog.h", "glob.h", "fnmatch.h", "libgen.h", "strings.h", "iconv.h",
    "langinfo.h", "nl_types.h", "wordexp.h", "mqueue.h", "termios.h", "spawn.h", "sched.h",
    "utime.h", "ftw.h", "netdb.h", "aio.h", "jpeglib.h", "jerror.h", "jconfig.h", "jmorecfg.h",
    "turbojpeg.h",
}
POSIX_PREFIXES = ("sys/", "netinet/", "arpa/", "linux/", "cups/", "bits/")


def system_header_kind(name):
    """"posix" (POSIX, CUPS, libjpeg), "qt" or None for any other header."""
    if name in POSIX_HEADERS or name.startswith(POSIX_PREFIXES):
        return "posix"
    # Qt: <QtCore/QString>, <QString>, <qglobal.h>
    return "qt" if re.match(r"Qt|Q[A-Z]|q[a-z]+\.h$", name) else None


def read_layers(path):
    layers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, folder, system, deps = line.split("|")
            deps = [d for d in deps.split(",") if d]
            for d in deps:
                if d not in layers:
                    raise SystemExit(f"layer {name} depends on {d}, which is not declared before it")
            if system not in ("0", "1", "qt"):
                raise SystemExit(f"layer {name}: unknown system mark {system!r}")
            layers[name] = {"folder": folder, "system": system, "deps": deps}
    return layers


def closure(layers):
    below = {}
    for name, layer in layers.items():  # declaration order: deps come first
        s = set()
        for d in layer["deps"]:
            s.add(d)
            s |= below[d]
        below[name] = s
    return below


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    root, layer_file = sys.argv[1], sys.argv[2]
    layers = read_layers(layer_file)
    below = closure(layers)
    by_folder = {l["folder"]: n for n, l in layers.items()}

    def layer_of_header(path):
        folder = os.path.dirname(path)
        return by_folder.get(folder)

    offences = []
    for name, layer in layers.items():
        folder = os.path.join(root, layer["folder"])
        for entry in sorted(os.listdir(folder)):
            if not entry.endswith((".cpp", ".h")):
                continue
            rel = os.path.join(layer["folder"], entry)
            with open(os.path.join(folder, entry), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for kind, inc in INCLUDE.findall(text):
                if kind == '"':
                    target = layer_of_header(inc)
                    if target is None:
                        if os.path.exists(os.path.join(root, inc)):
                            offences.append(f"{rel}: includes {inc}, which belongs to no library layer")
                        continue
                    if target != name and target not in below[name]:
                        offences.append(
                            f"{rel}: includes {inc} of layer {target}, which is not below layer {name}")
                else:
                    kind = system_header_kind(inc)
                    if kind is None or layer["system"] == "1" or (kind == "qt" and layer["system"] == "qt"):
                        continue
                    offences.append(f"{rel}: includes <{inc}>; only the platform layer, the forms and "
                                    "the designer may use Qt, POSIX or libjpeg (the drivers Qt alone)")
    for o in offences:
        print(o)
    if offences:
        print(f"{len(offences)} include(s) break the layers")
        return 1
    print(f"{len(layers)} layers, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
