#!/usr/bin/env python3
"""The manual as the build makes it: every page's links and pictures resolve inside the manual,
nothing is fetched from the web, every window's screenshot is a real picture of a window, and no
program links the maker's placeholder address, and no screenshot's text box shows the build's
temporary folder."""
import argparse
import json
import os
import struct
import sys
import zlib
from html.parser import HTMLParser
from urllib.parse import urlsplit, unquote

arguments = argparse.ArgumentParser()
arguments.add_argument("--shot-texts", help="the texts the shots' boxes showed, as the shots tool wrote them")
arguments.add_argument("manual")
arguments.add_argument("programs", nargs="*")
options = arguments.parse_args()
manual, programs = os.path.abspath(options.manual), options.programs
SHOTS = ["login", "main", "main-top", "site-edit", "genre-edit", "bulk-change", "settings",
         "link-text-tally", "request-letter", "upload", "upload-top", "check-browser", "web-import",
         "site-capture", "preview", "check-history"]
failures = []


class Links(HTMLParser):
    def __init__(self):
        super().__init__()
        self.refs = []
        self.ids = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value is not None:
                self.refs.append(value)
            if name == "id" and value:
                self.ids.add(value)


def png_picture(path):
    """(width, height, distinct colours in a sample) of a PNG, or None when it is not one."""
    data = open(path, "rb").read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    idat, pos = b"", 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    return width, height, len(set(raw[i:i + 3] for i in range(0, len(raw), 97)))


pages = sorted(n for n in os.listdir(manual) if n.endswith(".html"))
for required in ["index.html", "main.html", "TopBaseLayout.html", "krs-format.html", "link-check.html"]:
    if required not in pages:
        failures.append(f"{required} is missing")
pictures = set()
parsed = {}
for page in pages:
    parser = Links()
    parser.feed(open(os.path.join(manual, page), encoding="utf-8").read())
    parsed[page] = parser
for page in pages:
    text = open(os.path.join(manual, page), encoding="utf-8").read()
    if "http:" in text or "https:" in text or "example.jp" in text:
        failures.append(f"{page} names a web address")
    for ref in parsed[page].refs:
        parts = urlsplit(ref)
        if parts.scheme or parts.netloc or ref.startswith("/"):
            failures.append(f"{page}: {ref} leaves the manual")
            continue
        path = unquote(parts.path) or page
        target = os.path.normpath(os.path.join(manual, path))
        if not target.startswith(manual) or not os.path.isfile(target):
            failures.append(f"{page}: {ref} does not resolve")
        elif parts.fragment and path in parsed and parts.fragment not in parsed[path].ids:
            failures.append(f"{page}: {ref} names no place of {path}")
        if parts.path.startswith("images/"):
            pictures.add(parts.path[len("images/"):-len(".png")])

for name in SHOTS:
    path = os.path.join(manual, "images", name + ".png")
    if name not in pictures:
        failures.append(f"no page shows {name}.png")
    if not os.path.isfile(path):
        failures.append(f"{name}.png was not made")
        continue
    picture = png_picture(path)
    if picture is None:
        failures.append(f"{name}.png is not a PNG")
        continue
    width, height, colours = picture
    # A window: larger than a box, within the laptop screen it was taken on, and not blank.
    if not (250 <= width <= 1366 and 150 <= height <= 768) or colours < 8:
        failures.append(f"{name}.png is {width}×{height} with {colours} colours: not a window")

if options.shot_texts:
    # The pictures were taken in a temporary folder that no user's program runs in.
    shown = json.load(open(options.shot_texts, encoding="utf-8"))
    folder = shown["folder"].rstrip("/")
    if not shown["texts"]:
        failures.append("the shots tool recorded no text box")
    for box in shown["texts"]:
        if folder in box["text"] or folder.replace("/", "%2F") in box["text"]:
            failures.append(f"{box['shot']}.png: {box['box']} shows the build's folder: {box['text']}")

for program in programs:
    if b"korvane.example" in open(program, "rb").read():
        failures.append(f"{os.path.basename(program)} holds the placeholder address")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
