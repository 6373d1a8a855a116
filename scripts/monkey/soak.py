#!/usr/bin/env python3
"""Soak: random key scripts over every example application in both menu styles, with small
conventional memory, no EMS and damaged copies of the data file beside it, for a given time.

    soak.py BUILD SECONDS [JOBS] [PIECES]

BUILD holds quire and quire-build (a sanitized build: its reports count as findings). The
applications are examples/*/*.toml and the monkey's ring.toml and pull.toml, each built in
the ring and the pull-down style. JOBS runs at a time (default 3). Prints each finding as it
comes and a summary at the end; exits 1 when there was a finding."""
import os, random, re, shutil, subprocess, sys, time
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)


def styled(text, style):
    """The source with menu_style set to style in its [application] table."""
    line = 'menu_style = "%s"' % style
    if re.search(r"^menu_style\s*=.*$", text, flags=re.M):
        return re.sub(r"^menu_style\s*=.*$", line, text, count=1, flags=re.M)
    return re.sub(r"^\[application\]\s*$", "[application]\n" + line, text, count=1, flags=re.M)


def build_apps(build, stage):
    """(name, [ovr, wkq], style) for every application and style."""
    import glob
    sources = sorted(glob.glob(os.path.join(SOURCE, "examples", "*", "*.toml")))
    sources += [os.path.join(HERE, "ring.toml"), os.path.join(HERE, "pull.toml")]
    apps = []
    for src in sources:
        text = open(src, encoding="utf-8").read()
        for style in ("ring", "pulldown"):
            d = os.path.join(stage, "%s-%s" % (os.path.splitext(os.path.basename(src))[0], style))
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            # Files the source names (a print setup, pictures) stay beside it.
            for f in os.listdir(os.path.dirname(src)):
                p = os.path.join(os.path.dirname(src), f)
                if os.path.isfile(p) and not f.endswith(".toml"):
                    shutil.copy(p, d)
            tmp = os.path.join(d, "app.toml")
            open(tmp, "w", encoding="utf-8").write(styled(text, style))
            r = subprocess.run([os.path.join(build, "quire-build"), tmp], cwd=d, capture_output=True, text=True)
            if r.returncode != 0:
                print("cannot build", src, style, r.stderr.strip(), flush=True)
                continue
            ovr = [f for f in os.listdir(d) if f.endswith(".OVR")]
            if not ovr:
                continue
            name = ovr[0][:-4]
            files = [os.path.join(d, ovr[0])] + [os.path.join(d, f) for f in os.listdir(d) if f.startswith(name + ".") and not f.endswith(".OVR")]
            files += [os.path.join(d, f) for f in os.listdir(d) if f not in (ovr[0], "app.toml") and os.path.join(d, f) not in files]
            apps.append((name, files, style))
    return apps


def one_run(task):
    name, files, style, seed, pieces, build = task
    os.environ["QUIRE"] = os.path.join(build, "quire")
    import monkey, damage
    monkey.QUIRE = os.environ["QUIRE"]
    rng = random.Random(seed)
    data = [f for f in files if f.upper().endswith(".WKQ")]
    damaged = []
    if data:
        base = open(data[0], "rb").read()
        for tag, blob in list(damage.variants(base, rng, 4))[: 6]:
            damaged.append(("D%s.WKQ" % tag.upper()[:7], blob))
        monkey.FILENAMES.extend(n[:-4] for n, _ in damaged)
    env = {"QUIRE_CONV_KB": str(rng.choice([64, 80, 100, 128])), "QUIRE_LPT1": "/dev/null"}
    extra = rng.choice([[], [], ["--rows", "43"], ["--rows", "50"]])
    start = time.time()
    probs, d, err = monkey.run(files, name, seed, pieces, extra_args=extra, timeout=120, extra_env=env, damaged=damaged)
    lines = [l for l in err.splitlines() if "ERROR" in l or "runtime error" in l or "SUMMARY" in l][:3]
    return name, style, seed, probs, d, lines, time.time() - start


def main():
    build, seconds = os.path.abspath(sys.argv[1]), float(sys.argv[2])
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    pieces = int(sys.argv[4]) if len(sys.argv) > 4 else 300
    root = os.environ.setdefault("MONKEY_ROOT", "/tmp/quire-soak-%d" % os.getpid())
    apps = build_apps(build, os.path.join(root, "apps"))
    print("applications:", ", ".join("%s/%s" % (a[0], a[2]) for a in apps), flush=True)
    end = time.time() + seconds
    runs = findings = 0
    busy = 0.0
    seed = 0
    per_app = {}
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        pending = set()
        while pending or time.time() < end:
            while time.time() < end and len(pending) < jobs * 2:
                name, files, style = apps[seed % len(apps)]
                pending.add(pool.submit(one_run, (name, files, style, 1000003 * (seed % len(apps)) + seed, pieces, build)))
                seed += 1
            done = [f for f in pending if f.done()]
            if not done:
                time.sleep(0.2)
                continue
            for f in done:
                pending.remove(f)
                name, style, s, probs, d, lines, took = f.result()
                runs += 1
                busy += took
                per_app[(name, style)] = per_app.get((name, style), 0) + 1
                if probs:
                    findings += 1
                    print("finding:", name, style, "seed", s, probs, d, lines, flush=True)
    print("soak: %d runs, %.0f s of runs (%.2f h), %d findings" % (runs, busy, busy / 3600, findings))
    for (name, style), n in sorted(per_app.items()):
        print("  %s/%s: %d runs" % (name, style, n))
    sys.exit(1 if findings else 0)


if __name__ == "__main__":
    main()
