"""Reads an HTML page with the standard library's parser and prints what a
test needs as JSON: every DIV (its style as a mapping, its text with the
character references resolved, its IMG elements), the script text, and every
start tag seen."""
import json
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.divs = []
        self.tags = []
        self.script = ""
        self.stack = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append(tag)
        if tag == "div":
            style = {}
            for part in (a.get("style") or "").split(";"):
                if ":" in part:
                    k, v = part.split(":", 1)
                    style[k.strip().lower()] = v.strip()
            self.divs.append({"style": style, "text": "", "imgs": [], "tags": []})
            self.stack.append(len(self.divs) - 1)
        elif self.stack:
            d = self.divs[self.stack[-1]]
            d["tags"].append(tag)
            if tag == "img":
                d["imgs"].append({"src": a.get("src"), "width": a.get("width"), "height": a.get("height")})
        if tag == "script":
            self.stack.append("script")

    def handle_endtag(self, tag):
        if tag in ("div", "script") and self.stack:
            self.stack.pop()

    def handle_data(self, data):
        if not self.stack:
            return
        if self.stack[-1] == "script":
            self.script += data
        else:
            self.divs[self.stack[-1]]["text"] += data


p = Page()
with open(sys.argv[1], "rb") as f:
    # No character set is declared; the pages hold ASCII only.
    p.feed(f.read().decode("ascii"))
p.close()
print(json.dumps({"divs": p.divs, "tags": p.tags, "script": p.script}))
