#!/usr/bin/env python3
"""The desktop entry, metainfo, icon and man pages pass their validators without a remark."""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

folder = sys.argv[1]
APP_ID = "jp.korvane.korvane"
# man renders the Japanese page only in a UTF-8 locale; C.UTF-8 is there on every Debian.
ENV = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")


def svg_problem(path):
    root = ET.parse(path).getroot()
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        return "not an SVG document"
    box = root.get("viewBox", "").split()
    if len(box) != 4 or box[2] != box[3]:
        return "viewBox is not square: %r" % root.get("viewBox")
    return None


# (file, command, output that counts as silent)
CASES = [
    (APP_ID + ".desktop", ["desktop-file-validate"], r""),
    (APP_ID + ".metainfo.xml", ["appstreamcli", "validate", "--no-net", "--pedantic"],
     r"\s*✔ Validation was successful\.\s*"),
    ("korvane-cli.1", ["groff", "-K", "utf8", "-Tutf8", "-man", "-ww", "-z"], r""),
    ("korvane-cli.ja.1", ["groff", "-K", "utf8", "-Tutf8", "-man", "-ww", "-z"], r""),
    # In the C locale the English page must still render: it holds no character outside ASCII.
    ("korvane-cli.1", ["env", "LC_ALL=C", "man", "--warnings", "-l"], None),
    ("korvane-cli.ja.1", ["man", "--warnings", "-l"], None),
]

failures = []
for name, command, silent in CASES:
    path = os.path.join(folder, name)
    run = subprocess.run(command + [path], env=ENV, capture_output=True, text=True)
    # man writes the page to standard output; its warnings are what counts.
    said = run.stderr if silent is None else run.stdout + run.stderr
    if run.returncode != 0 or not re.fullmatch(silent or r"", said):
        failures.append("%s %s: exit %d\n%s" % (" ".join(command), name, run.returncode, said))

# Japanese has no spaces between words: where a source line breaks inside a sentence, the reader
# must not see a blank between two Japanese characters.
JAPANESE = "\u3000-\u30ff\u3400-\u9fff\uff00-\uffef"
BLANK_INSIDE = re.compile("[%s][ \t]+[%s]" % (JAPANESE, JAPANESE))


def blanks_in_japanese(text):
    return [m.group(0) for m in BLANK_INSIDE.finditer(text)]


root = ET.parse(os.path.join(folder, APP_ID + ".metainfo.xml")).getroot()
for element in root.iter():
    if element.get("{http://www.w3.org/XML/1998/namespace}lang") == "ja":
        # AppStream readers fold a line break and its indentation into one blank.
        found = blanks_in_japanese(" ".join((element.text or "").split()))
        if found:
            failures.append("metainfo <%s xml:lang=ja>: blank inside Japanese: %r" % (element.tag, found))
page = subprocess.run(["man", "-l", os.path.join(folder, "korvane-cli.ja.1")],
                      env=dict(ENV, MANWIDTH="1000"), capture_output=True, text=True).stdout
# Set wide enough that no paragraph wraps: the line breaks left are the page's own.
found = blanks_in_japanese(page)
if found:
    failures.append("korvane-cli.ja.1: blank inside Japanese: %r" % found)

problem = svg_problem(os.path.join(folder, "korvane.svg"))
if problem:
    failures.append("korvane.svg: " + problem)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
