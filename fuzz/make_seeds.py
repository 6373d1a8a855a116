#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from real files.

    fuzz/make_seeds.py [BUILD_DIR]     (default build/, with quire and quire-build built)

The application sources are the example applications and the complete sources (those with
an [application] table) written out in the tests. Each is built with quire-build, plainly
and with a linked interface file, which gives resource files, interface files, help files
and initial data files; the data files of a few of them are built again in the four
encodings (the DataFileOptions setting). The demo and the exchange test application are run
headless to save a colour file ("VID") and to export DIF and CSV files. Formula texts,
macro texts and key scripts are taken from the same sources and tests. Seeds are named by
their content's hash; the campaign's minimisation (scripts/fuzz.sh --merge) keeps what adds
coverage.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
QB = os.path.join(BUILD, "quire-build")
QUIRE = os.path.join(BUILD, "quire")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
MAX_SEED = 64 * 1024


def seed(target, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    if not data or len(data) > MAX_SEED:
        return
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def test_sources():
    for dirpath, _, files in os.walk(os.path.join(ROOT, "tests")):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                    yield f.read()


RAW = re.compile(r'R"([^(\s]{0,16})\((.*?)\)\1"', re.S)
QUOTED = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(s):
    try:
        return bytes(s, "utf-8").decode("unicode_escape").encode("latin-1", errors="replace").decode("utf-8", errors="replace")
    except Exception:
        return s


def toml_sources():
    found = []
    for dirpath, _, files in os.walk(os.path.join(ROOT, "examples")):
        for name in sorted(files):
            if name.endswith(".toml"):
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    found.append(f.read())
    for text in test_sources():
        for m in RAW.finditer(text):
            body = m.group(2)
            if "[application]" in body and "name" in body:
                found.append(body)
    return list(dict.fromkeys(found))


def app_name(source):
    m = re.search(r'^\s*name\s*=\s*"([^"]*)"', source.split("[application]", 1)[1], re.M)
    return m.group(1) if m else None


def build(source, workdir, interface=False, extra=""):
    """Builds a source in workdir; the files it wrote by name (empty when it failed)."""
    os.makedirs(workdir, exist_ok=True)
    path = os.path.join(workdir, "app.toml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(source + extra)
    args = [QB, "-o", os.path.join(workdir, "APP.OVR")]
    if interface:
        # fuzz_resource_load writes the interface file as "L" beside the resource file.
        args += ["--interface", os.path.join(workdir, "L")]
    r = subprocess.run(args + [path], cwd=workdir, capture_output=True, timeout=60)
    if r.returncode != 0:
        return {}
    out = {}
    for name in os.listdir(workdir):
        if name != "app.toml":
            with open(os.path.join(workdir, name), "rb") as f:
                out[name] = f.read()
    return out


def data_files(built):
    return [v for k, v in built.items() if k not in ("APP.OVR", "L") and not k.upper().endswith(".HLP")]


def encoded_records(data, compressed, enciphered):
    """A plain data file as the input of fuzz_data_file_encodings: records to be written again."""
    types = [0, 1, 6, 11, 12, 13, 14, 15, 16, 51, 71, 211, 2, 255]
    load = (0x20 if compressed else 0) | (0x40 if enciphered else 0) | (4 if enciphered else 0)
    out = bytearray([load, 0])
    at = 0
    while at + 4 <= len(data):
        t = data[at] | data[at + 1] << 8
        n = data[at + 2] | data[at + 3] << 8
        body = data[at + 4:at + 4 + n]
        at += 4 + n
        out.append(types.index(t) if t in types else 0xF0 + ((t - 3) // 16 if t >= 3 else 0))
        if len(body) >= 255:
            out += bytes([255, len(body) & 0xFF, len(body) >> 8])
        else:
            out.append(len(body))
        out += body
    return bytes(out)


def headless(workdir, app, keys):
    subprocess.run([QUIRE, "--headless", "--timeout", "20", "--keys", keys, app], cwd=workdir,
                   capture_output=True, timeout=60)


def main():
    if not (os.access(QB, os.X_OK) and os.access(QUIRE, os.X_OK)):
        sys.exit(f"make_seeds.py: build quire and quire-build in {BUILD} first")
    tmp = tempfile.mkdtemp(prefix="quire-seeds-")
    sources = toml_sources()
    plain_data = []
    try:
        for i, src in enumerate(sources):
            seed("build_source", src)
            for interface in (False, True):
                built = build(src, os.path.join(tmp, f"s{i}{'i' if interface else ''}"), interface)
                if not built:
                    break
                ovr = built["APP.OVR"]
                if interface:
                    ifc = built.get("L", b"")
                    seed("resource_load", bytes([1, len(ifc) & 0xFF, len(ifc) >> 8 & 0xFF]) + ifc + ovr)
                else:
                    seed("resource_load", b"\0" + ovr)
                    for name, data in built.items():
                        if name.upper().endswith(".HLP"):
                            seed("help_file", data)
                    for data in data_files(built):
                        seed("worksheet_load", b"\0\0" + data)
                        plain_data.append(data)
            # Formula texts and macro texts of the source.
            for m in re.finditer(r'formula\s*=\s*"((?:[^"\\]|\\.)*)"', src):
                seed("parser", unescape(m.group(1)))
            for m in re.finditer(r"lines\s*=\s*\[(.*?)\]\s*}", src, re.S):
                lines = [unescape(q) for q in QUOTED.findall(m.group(1))]
                if lines:
                    seed("macro_text", "\x01\x20" + "\n".join(lines))
        # The four encodings of the data files of a few sources (key byte 0: no password).
        small = sorted((s for s in sources if "[cells]" in s), key=len)[:12]
        for i, src in enumerate(small):
            for options in (1, 2, 3):
                extra = "\n[settings]\nDataFileOptions = %d\n" % options if "[settings]" not in src else ""
                if not extra:
                    continue
                built = build(src, os.path.join(tmp, f"e{i}_{options}"), extra=extra)
                for data in data_files(built):
                    seed("worksheet_load", bytes([4 if options & 2 else 0, 0]) + data)
        for data in sorted(plain_data, key=len)[:40]:
            for compressed in (False, True):
                for enciphered in (False, True):
                    seed("data_file_encodings", encoded_records(data, compressed, enciphered))
        # Files the run-time writes: a colour file from the demo; DIF and CSV exports.
        demo = os.path.join(tmp, "demo")
        os.makedirs(demo)
        subprocess.run([QB, "-o", os.path.join(demo, "LOAN.OVR"), os.path.join(ROOT, "examples/demo/loan.toml")],
                       capture_output=True, timeout=60)
        headless(demo, "LOAN", "~/DSMY~")
        headless(demo, "LOAN", "~/FPSCHED~SCHEDULE~")
        for text in test_sources():
            m = re.search(r'kApp(?:\[\])? = R"\((.*?)\)"', text, re.S)
            if m and "ROUND" in m.group(1):
                ex = os.path.join(tmp, "ex")
                os.makedirs(ex)
                with open(os.path.join(ex, "ex.toml"), "w") as f:
                    f.write(m.group(1))
                subprocess.run([QB, "-o", os.path.join(ex, "EX.OVR"), os.path.join(ex, "ex.toml")], capture_output=True)
                headless(ex, "EX", "/EDOUT~A1..C4~C/ECOUT~A1..C5~/EDROWS~A1..C5~R")
                for name in os.listdir(ex):
                    if name.endswith((".DIF", ".CSV")):
                        with open(os.path.join(ex, name), "rb") as f:
                            seed("exchange_formats", f.read())
        for name in os.listdir(demo):
            with open(os.path.join(demo, name), "rb") as f:
                data = f.read()
            if name.endswith(".VID"):
                seed("colour_file", data)
            elif name.endswith((".CSV", ".PRN", ".DIF")):
                seed("exchange_formats", data)
        with open(os.path.join(ROOT, "examples/demo/EXTRA.PRN"), "rb") as f:
            seed("exchange_formats", f.read())
        # Key scripts: the --keys arguments of the headless tests; text files and formula
        # texts quoted in the tests.
        for text in test_sources():
            for m in re.finditer(r'(?:run|run_quire|build_and_run|keys)\s*\((?:[^;"]*?,\s*)?"((?:[^"\\\n]|\\.)*)"', text):
                keys = unescape(m.group(1))
                if "~" in keys or "{" in keys:
                    seed("key_script", keys)
                    seed("macro_text", "\x02\x20" + keys)
            for m in re.finditer(r'write\("[A-Z0-9_]+\.(?:PRN|CSV|DIF)",\s*"((?:[^"\\\n]|\\.)*)"', text):
                seed("exchange_formats", unescape(m.group(1)))
        with open(os.path.join(ROOT, "tests/support/expression_cases.h"), encoding="utf-8") as f:
            for q in QUOTED.findall(f.read()):
                text = unescape(q)
                if any(c in text for c in "@+-*/()") and len(text) < 200:
                    seed("parser", text)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for t in sorted(os.listdir(CORPUS)):
        print(f"{t}: {len(os.listdir(os.path.join(CORPUS, t)))} seeds")


if __name__ == "__main__":
    main()
