#!/usr/bin/env python3
"""The layer check on small trees of its own: each case writes one source
into a tree of three layers and expects the check to pass or to name it."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layers.py")

LAYERS = """platform|platform|1|
classes|classes|0|platform
driver|driver|qt|classes
"""

# (file, its text, whether the check refuses it)
CASES = [
    ("platform/files.cpp", "#include <unistd.h>\n#include <QtCore/QString>\n", False),
    ("classes/list.cpp", "#include <vector>\n#include \"platform/files.h\"\n", False),
    ("classes/list.cpp", "#include <unistd.h>\n", True),
    ("classes/list.h", "  #  include <sys/socket.h>\n", True),
    ("classes/list.cpp", "#include <QtCore/QString>\n", True),
    ("classes/list.cpp", "#include \"driver/link.h\"\n", True),
    ("driver/link.cpp", "#include <QtWidgets/QDialog>\n#include \"classes/list.h\"\n", False),
    ("driver/link.cpp", "#include <dlfcn.h>\n", True),
    ("driver/link.cpp", "#include <iconv.h>\n", True),
    ("driver/tests/link_test.cpp", "#include <unistd.h>\n", False),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for folder in ("platform", "classes", "driver"):
            os.makedirs(os.path.join(root, folder))
            open(os.path.join(root, folder, "base.h"), "w").close()
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        layers = os.path.join(root, "layers.txt")
        with open(layers, "w") as f:
            f.write(LAYERS)
        return subprocess.run([sys.executable, CHECK, root, layers], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, text, refused in CASES:
            with self.subTest(file=name, text=text):
                done = run_check({name: text})
                if refused:
                    self.assertEqual(done.returncode, 1, done.stdout)
                    self.assertIn(name + ":", done.stdout)
                else:
                    self.assertEqual(done.returncode, 0, done.stdout)

    def test_a_layer_naming_one_declared_later_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            layers = os.path.join(root, "layers.txt")
            with open(layers, "w") as f:
                f.write("classes|classes|0|platform\nplatform|platform|1|\n")
            done = subprocess.run([sys.executable, CHECK, root, layers], capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("not declared before it", done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
