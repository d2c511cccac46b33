#!/usr/bin/env python3
"""The Debian package, built by CPack from this build, unpacked into a scratch root and used from
there as an installed program is: by a user who is not root, with a fresh home, under a root that
nobody may write. The user's folder is laid out, pages are built, the worker answers a check of a
page on 127.0.0.1, and nothing under the root changes."""
import argparse
import gzip
import http.server
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ET

APP_ID = "jp.korvane.korvane"
MAIN = "コルヴェイン"
NOBODY = 65534
GUARD = 300  # seconds before a hanging step is given up; no step is judged by its time

parser = argparse.ArgumentParser()
parser.add_argument("--build-dir", required=True)
parser.add_argument("--version", required=True)
parser.add_argument("--with-manual", choices=["0", "1"], required=True)
args = parser.parse_args()

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def finish():
    for f in failures:
        print("FAILED:", f)
    sys.exit(1 if failures else 0)


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, timeout=GUARD, **kw)


scratch = tempfile.mkdtemp(prefix="korvane-package-")
# The other user has to reach the unpacked root and its home below the scratch folder.
os.chmod(scratch, 0o755)


def remove_scratch():
    for dirpath, dirnames, _ in os.walk(scratch):
        for d in dirnames:
            p = os.path.join(dirpath, d)
            if not os.path.islink(p):
                os.chmod(p, 0o755)
    shutil.rmtree(scratch, ignore_errors=True)


try:
    # --- the package --------------------------------------------------------------------------
    built = run(["cpack", "-G", "DEB", "-B", os.path.join(scratch, "out"),
                 "--config", os.path.join(args.build_dir, "CPackConfig.cmake")], cwd=args.build_dir)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    deb = os.path.join(scratch, "out", "korvane_%s_%s.deb" % (args.version, arch))
    if not check(built.returncode == 0 and os.path.isfile(deb),
                 "cpack made no %s:\n%s%s" % (os.path.basename(deb), built.stdout, built.stderr)):
        finish()

    fields = {}
    for name in ["Package", "Version", "Architecture", "Depends", "Recommends"]:
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    depends = {d.strip().split(" ")[0]: d.strip() for d in fields["Depends"].split(",")}
    print("Depends:", fields["Depends"])
    check(fields["Version"] == args.version, "package version %r" % fields["Version"])
    # Computed by dpkg-shlibdeps: linked libraries with their lowest versions.
    for lib in ["libqt6core6", "libqt6webenginecore6", "libsqlite3-0", "libcurl4", "libc6"]:
        check(depends.get(lib, "").startswith(lib + " (>="), "Depends without a computed %s" % lib)
    # Loaded at run time without being linked, so named by hand.
    for package in ["libqt6webenginecore6-bin", "qt6-qpa-plugins", "qt6-translations-l10n",
                    "fonts-noto-cjk", "fonts-noto-color-emoji", "ca-certificates"]:
        check(package in depends, "Depends lacks " + package)

    recommends = {r.strip().split(" ")[0] for r in fields["Recommends"].split(",")}
    # Without it fcitx5 users cannot type Japanese into the program.
    check("fcitx5-frontend-qt6" in recommends, "Recommends lacks fcitx5-frontend-qt6: %r" % fields["Recommends"])

    control = os.path.join(scratch, "control")
    run(["dpkg-deb", "-e", deb, control])
    scripts = sorted(set(os.listdir(control)) & {"preinst", "postinst", "prerm", "postrm", "config"})
    check(not scripts, "maintainer scripts %s: users' data is not the package's to touch" % scripts)

    root = os.path.join(scratch, "root")
    unpacked = run(["dpkg-deb", "-x", deb, root])
    if not check(unpacked.returncode == 0, "dpkg-deb -x: " + unpacked.stderr):
        finish()

    # --- the layout ---------------------------------------------------------------------------
    def at(relative):
        return os.path.join(root, relative)

    programs = "usr/lib/korvane/"
    for name in [MAIN, "Korvane.dll", "korvane-reader", "korvane-cli"]:
        path = at(programs + name)
        if check(os.path.isfile(path) and os.access(path, os.X_OK), "no program " + programs + name):
            kind = run(["file", "-b", path]).stdout
            check("ELF" in kind and ", stripped" in kind, "%s is not stripped: %s" % (name, kind))
    for link, target in [("usr/bin/korvane", "../lib/korvane/" + MAIN),
                         ("usr/bin/korvane-cli", "../lib/korvane/korvane-cli")]:
        check(os.path.islink(at(link)) and os.readlink(at(link)) == target,
              "%s is not a link to %s" % (link, target))
        check(os.path.isfile(at(link)), link + " leads nowhere")
    with open(at("usr/share/korvane/initlink.mdb"), "rb") as f:
        check(f.read(16) == b"SQLite format 3\0", "initlink.mdb is not an SQLite file")
    if args.with_manual == "1":
        manual = at("usr/share/korvane/Manual")
        pages = [n for n in os.listdir(manual) if n.endswith(".html")] if os.path.isdir(manual) else []
        check(pages, "no manual pages in usr/share/korvane/Manual")
    for page in ["usr/share/man/man1/korvane-cli.1.gz", "usr/share/man/ja/man1/korvane-cli.1.gz"]:
        with gzip.open(at(page), "rt", encoding="utf-8") as f:
            check(".TH KORVANE-CLI 1" in f.read(), page + " is not the page of korvane-cli")
    check(os.path.isfile(at("usr/share/doc/korvane/copyright")), "no copyright file")

    # The desktop entry, the metainfo and the icon name one another.
    entry = dict(line.rstrip("\n").split("=", 1) for line in
                 open(at("usr/share/applications/%s.desktop" % APP_ID), encoding="utf-8")
                 if "=" in line)
    check(os.path.islink(at("usr/bin/" + entry["Exec"].split()[0])), "Exec is no installed command")
    check(os.path.isfile(at("usr/share/icons/hicolor/scalable/apps/%s.svg" % entry["Icon"])),
          "no scalable icon named " + entry["Icon"])
    info = ET.parse(at("usr/share/metainfo/%s.metainfo.xml" % APP_ID)).getroot()
    check(info.findtext("launchable") == APP_ID + ".desktop", "metainfo launches another entry")
    newest = info.find("releases/release")
    check(newest is not None and newest.get("version") == args.version,
          "metainfo's newest release is not %s" % args.version)

    # The weekly check: the user units call the installed command and pass systemd's own check
    # (run on copies that call the unpacked command, which is where systemd looks for it).
    units = os.path.join(scratch, "units")
    os.mkdir(units)
    for unit in ["korvane-check.service", "korvane-check.timer"]:
        path = at("usr/lib/systemd/user/" + unit)
        if check(os.path.isfile(path), "no user unit " + unit):
            text = open(path, encoding="utf-8").read()
            if unit.endswith(".service"):
                check('ExecStart="/usr/bin/korvane-cli" check ' in text, unit + " does not run korvane-cli check")
                text = text.replace("/usr/bin/korvane-cli", at("usr/bin/korvane-cli"))
            open(os.path.join(units, unit), "w", encoding="utf-8").write(text)
    runtime = os.path.join(scratch, "runtime")
    os.mkdir(runtime, 0o700)
    verified = run(["systemd-analyze", "verify", "--man=no", "korvane-check.service", "korvane-check.timer"],
                   cwd=units, env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
    check(verified.returncode == 0 and not verified.stderr.strip(),
          "systemd-analyze verify: exit %d\n%s" % (verified.returncode, verified.stderr))

    outside = [p for p in os.listdir(root) if p != "usr"]
    check(not outside, "the package writes outside /usr: %s" % outside)

    # --- used from the installed layout -------------------------------------------------------
    def listing():
        found = {}
        for dirpath, dirnames, filenames in os.walk(root):
            for name in dirnames + filenames:
                p = os.path.join(dirpath, name)
                s = os.lstat(p)
                found[os.path.relpath(p, root)] = (stat.S_IMODE(s.st_mode), s.st_size, s.st_mtime_ns)
        return found

    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            p = os.path.join(dirpath, name)
            if not os.path.islink(p):
                os.chmod(p, os.lstat(p).st_mode & ~0o222)
    os.chmod(root, 0o555)
    before = listing()

    home = os.path.join(scratch, "home")
    os.mkdir(home, 0o700)
    as_user = []
    if os.geteuid() == 0:
        os.chown(home, NOBODY, NOBODY)
        as_user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    # No XDG_DATA_HOME and no proxy: the user folder is the default one, the page comes directly.
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
    folder = os.path.join(home, ".local/share/korvane")

    def as_the_user(command):
        return run(as_user + command, env=env, cwd=home)

    outdir = os.path.join(home, "pages")
    cli = at("usr/bin/korvane-cli")
    first = as_the_user([cli, "pages", outdir])
    # A fresh folder has no base file yet: nothing is built, but the folder is laid out.
    check(first.returncode == 1 and "ベースファイル" in first.stderr,
          "first korvane-cli pages: exit %d\n%s" % (first.returncode, first.stderr))
    check(os.path.isfile(os.path.join(folder, "link.mdb")), "no link.mdb in ~/.local/share/korvane")
    check(os.path.isdir(os.path.join(folder, "data")), "no data/ in ~/.local/share/korvane")
    if os.path.isdir(folder):
        base = os.path.join(folder, "BasePage.html")
        with open(base, "wb") as f:
            f.write(b"<html><body></body></html>\r\n")
        if as_user:
            os.chown(base, NOBODY, NOBODY)
    second = as_the_user([cli, "pages", outdir])
    check(second.returncode == 0, "korvane-cli pages: exit %d\n%s" % (second.returncode, second.stderr))
    check(os.path.isfile(os.path.join(outdir, "kr_linkmap.html")), "no kr_linkmap.html in OUTDIR")

    page = "<html><body><a href=\"http://own.example/\">うちのサイト</a></body></html>".encode()

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=UTF-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    job = "[ LinkID;7 ][ ValueURL;http://127.0.0.1:%d/p.html ][ SearchURL;http://own.example/ ]" % (
        server.server_address[1])
    worker = as_the_user([at(programs + "Korvane.dll"), job])
    server.shutdown()
    answer_path = os.path.join(folder, "data", "~retftpchk7.txt")
    answer = open(answer_path, "rb").read() if os.path.isfile(answer_path) else None
    expected = "[+LinkID+]7[+/LinkID+]\r\n[+RefferText+]うちのサイト[+/RefferText+]\r\n".encode("cp932")
    check(answer == expected, "worker (exit %d) answered %r, not %r\n%s" % (
        worker.returncode, answer, expected, worker.stderr))

    after = listing()
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    check(not changed, "written under the installed root: %s" % changed)
finally:
    remove_scratch()

finish()
