#!/usr/bin/env python3
"""Random key scripts against a quire binary; reports crashes, sanitizer output, hangs, leftovers."""
import os, random, shutil, subprocess, sys, glob

QUIRE = os.environ.get("QUIRE", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "quire")))
ROOT = os.environ.get("MONKEY_ROOT", "/tmp/monkey-runs")

NAV = ["{UP}", "{DOWN}", "{LEFT}", "{RIGHT}", "{PGUP}", "{PGDN}", "{HOME}", "{END}", "{TAB}",
       "{BTAB}", "{DOWN 5}", "{RIGHT 7}", "{PGDN 3}", "{END}{DOWN}", "{END}{RIGHT}", "{END}{HOME}",
       "{UP 300}", "{LEFT 50}", "{DOWN 400}", "{RIGHT 300}"]
ODD_ADDR = ["A1", "ZZZZ99999", "A0", "IV8192", "IV1", "AN300", "AO301", "QTY", "TAB", "NOSUCH", "",
            "A1..B2", "$A$1", "-1", "B", "1", "ZZ32000", "A32767", "A32768", "A99999999999",
            "a" * 200, "B3..", "..", "\\A", "@", "A1B2", "AAA1", "IW1", "B65536"]
NUMS = ["1", "0", "-1", "3.5", "1e308", "1e309", "-1e999", "1e-320", ".", "-", "+", "1.2.3",
        "123456789012345678901234567890", "$12", "12%", "1,000", "(5)", "0.000001", "9" * 240]
LABELS = ["'abc", "hello", "^centre", "\\-", "\"right", "|np", "x" * 300, "'", "a b c",
          "{GOTO}A1~", "éü", "\\", "'" + "z" * 250]
FORMULAS = ["+B3*2", "@SUM(A1..AN300)", "(((", "@PMT(", "+B3/0", "@IF(1,2)", "@SUM(", "+A1+",
            "@NOSUCH(1)", "+QTY*2", "@AVG(TAB)", "@VLOOKUP(1,TAB,5)", "@STRING(1e308,15)",
            "@REPEAT(\"ab\",1000)", "@MID(\"abc\",-1,5)", "@CHOOSE(99,1,2)", "+ZZ1", "+IV9999",
            "@DATE(2200,1,1)", "@ROUND(1,99)", "@FACT(170)", "@SQRT(-1)", "@LN(0)", "+B3#AND#",
            "@@(\"B3\")", "@CELL(\"type\",B3)", "@INDEX(TAB,5,5)", "@HLOOKUP(\"x\",TAB,0)",
            "+" + "(" * 60 + "1" + ")" * 60, "+1" + "+1" * 120, "@EXP(1000)", "+A1&A1",
            "@LEFT(@REPEAT(\"x\",240)&\"y\",300)", "@DSUM(TAB,0,TAB)", "@COUNT(A1..IV8192)",
            "+$B$3+B$3+$B3", "@TRUE/@FALSE", "@PI^1000", "-(-(-1))", "@ISERR(@ERR)", "+B5",
            "@N(\"x\")", "@S(1)", "@EXACT(\"a\",\"A\")", "@FIND(\"\",\"\",0)", "@RAND"]
FILENAMES = ["", "X", "PLAN", "a b", "../UP", "NODIR\\SUB\\F", "\\NONEXIST\\X", "*.*", "?",
             "CON", "NUL", "X.Y.Z", "A:", "Z:\\X", "." , "..", "\\", "LONG" * 60, "é", "X.WKQ",
             "X.OVR", "RING", "PULL", "LOAN", "x" * 8 + "." + "y" * 5, "-", "A~B"]

def tok_name(rng):
    return rng.choice(FILENAMES)

def esc(s):
    return "".join({"{": "{{}", "}": "{}}", "~": "{~}"}.get(c, c) for c in s)

def gen(rng, n):
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.25:
            out.append(rng.choice(NAV))
        elif r < 0.33:
            out.append(rng.choice(NUMS) + rng.choice(["~", "~", "{DOWN}", "{ESC}", "{RIGHT}"]))
        elif r < 0.38:
            out.append(esc(rng.choice(LABELS)) + rng.choice(["~", "{UP}", "{ESC}"]))
        elif r < 0.47:
            out.append(esc(rng.choice(FORMULAS)) + rng.choice(["~", "~", "{ESC}", "{DOWN}", "~{ESC}"]))
        elif r < 0.53:
            keys = "".join(rng.choice(["{LEFT}", "{RIGHT}", "{BS}", "{DEL}", "{HOME}", "{END}", "x", "1",
                                       "+", "{INS}", "{ESC}", "{ABS}", "{CALC}", "{UP}", "(", "@"])
                           for _ in range(rng.randint(0, 12)))
            out.append("{EDIT}" + keys + rng.choice(["~", "{ESC}", "{ESC}{ESC}", ""]))
        elif r < 0.68:
            k = "/"
            for _ in range(rng.randint(1, 5)):
                c = rng.random()
                if c < 0.5:
                    k += rng.choice("WFRMQBZYNSCAGDTHVIEPLUXO")
                elif c < 0.6:
                    k += "~"
                elif c < 0.7:
                    k += "{ESC}"
                elif c < 0.8:
                    k += rng.choice(["{RIGHT}", "{LEFT}", "{DOWN}", "{UP}", "{HOME}", "{END}"])
                else:
                    k += esc(rng.choice(FILENAMES + ODD_ADDR + NUMS)) + "~"
            out.append(k)
        elif r < 0.74:
            out.append("{GOTO}" + esc(rng.choice(ODD_ADDR)) + rng.choice(["~", "~", "{ESC}", "{DOWN}~"]))
        elif r < 0.80:
            out.append(rng.choice(["{WINDOW}", "{CALC}", "{DEL}", "{KEY 506}", "{NAME}", "{ABS}", "{QUERY}",
                                   "{TABLE}", "{GRAPH}", "{HELP}", "{INS}", "{KEY 3}", "{ESC}",
                                   "~", "{KEY 430}", "{KEY 458}", "{KEY 468}", "{KEY 525}", "{BS}", "<"]))
        elif r < 0.86:
            # file commands with odd names
            cmd = rng.choice(["/FS", "/FA", "/FR", "/FCG", "/FCN", "/FED", "/FEO", "/FXV", "/FXF", "/FXT",
                              "/FD", "/FC", "/FL", "/FRR", "/FCA", "/FCS"])
            out.append(cmd + "".join(rng.choice(["{BS}", "{ESC}", ""]) for _ in range(2)) +
                       esc(tok_name(rng)) + rng.choice(["~", "~R", "~B", "~C", "~Y", "~N", "{ESC}"]))
        elif r < 0.90:
            out.append("{MOUSE %d,%d,%d}" % (rng.choice([2, 4, 8, 16, 1, 0, 6]), rng.randint(0, 79), rng.randint(0, 49)))
        elif r < 0.93:
            out.append(rng.choice(["/WNH", "/WNV", "/WNS", "/WNU", "/WNC", "/WTB", "/WTH", "/WTV", "/WTC",
                                   "/WH", "/WS", "/WW", "/WI", "/WE"]) + rng.choice(["~", "{ESC}", "", "5~", "B3..B9~"]))
        elif r < 0.96:
            out.append(rng.choice(["/RP", "/RU", "/RL", "/RPB3..G5~", "/RC", "/FZ~", "/FF", "/FS", "/FD"]) +
                       rng.choice(["~", "{ESC}", "", "A1..IV8192~", "3~", "99~"]))
        else:
            out.append(esc(chr(rng.randint(32, 126))))
    if rng.random() < 0.3:
        out.append("/Q" + rng.choice(["Y", "N", "~", "{ESC}"]))
    return "".join(out)

def run(app_files, app, seed, n, extra_args=(), timeout=60, script=None, keep=False, extra_env=None, vary=False, damaged=()):
    rng = random.Random(seed)
    d = os.path.join(ROOT, "run-%s-%d" % (app, seed))
    shutil.rmtree(d, ignore_errors=True)
    work = os.path.join(d, "WORK")
    tmp = os.path.join(d, "TMPD")
    os.makedirs(work); os.makedirs(tmp)
    for f in app_files:
        shutil.copy(f, work)
    for name, blob in damaged:
        open(os.path.join(work, name), "wb").write(blob)
    before = set(os.listdir(work))
    if script is None:
        script = gen(rng, n)
    with open(os.path.join(d, "script.txt"), "w") as fh:
        fh.write(script)
    env = dict(os.environ, TMP="C:\\TMPD", QUIRE_DRIVE_C=d, QUIRE_NOW="2026-12-22T10:00:00", NOEMS="",
               ASAN_OPTIONS="detect_leaks=1:abort_on_error=0", UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    if vary:
        env.pop("NOEMS")
        env["QUIRE_CONV_KB"] = str(rng.choice([64, 80, 100, 128, 200, 448]))
        env["QUIRE_EMS_PAGES"] = str(rng.choice([0, 1, 2, 3, 4, 8, 2048]))
        if rng.random() < 0.3:
            env["NOEMS"] = ""
        extra_args = list(extra_args) + rng.choice([[], ["--rows", "43"], ["--rows", "50"]])
    if extra_env:
        env.update(extra_env)
    with open(os.path.join(d, "env.txt"), "w") as fh:
        fh.write(" ".join("%s=%s" % (k, env[k]) for k in ("QUIRE_CONV_KB", "QUIRE_EMS_PAGES", "NOEMS") if k in env) + " " + " ".join(extra_args))
    args = [QUIRE, "--headless", "--keys-file", os.path.join(d, "script.txt"), "--screen",
            os.path.join(d, "screen.txt")] + list(extra_args) + [app]
    import time
    for attempt in range(30):
        try:
            p = subprocess.run(args, cwd=work, env=env, capture_output=True, timeout=timeout)
            rc, err = p.returncode, p.stderr.decode("latin1")
            break
        except subprocess.TimeoutExpired:
            rc, err = "TIMEOUT", ""
            break
        except (PermissionError, OSError):
            time.sleep(2)  # the binary is being relinked
    problems = []
    if rc != 0:
        problems.append("rc=%s" % rc)
    if "Sanitizer" in err or "runtime error" in err:
        problems.append("sanitizer")
    if os.listdir(tmp):
        problems.append("tmp leftovers %s" % os.listdir(tmp))
    leftovers = []
    for dp, dn, fn in os.walk(d):
        for f in fn:
            u = f.upper()
            import re
            if re.match(r"^QS[CV]\d", u) or u.endswith(".TMP"):
                leftovers.append(os.path.join(dp, f))
    if leftovers:
        problems.append("leftovers %s" % leftovers)
    try:
        import re
        lines = open(os.path.join(d, "screen.txt"), encoding="utf-8").read().splitlines()
        i = 0
        while i < len(lines):
            m = re.match(r"--- screen \d+: (\d+)x80", lines[i])
            if m:
                rows = int(m.group(1))
                status = lines[i + rows] if i + rows < len(lines) else ""
                words = re.findall(r"\b(READY|MENU|EDIT|POINT|VALUE|LABEL|WAIT|FILES|ERROR|FIND|NAMES|HELP)\b", status[60:])
                if len(words) > 1:
                    problems.append("two mode indicators: %r" % status)
                    break
                i += rows + 1
            else:
                i += 1
    except OSError:
        pass
    if problems:
        with open(os.path.join(d, "stderr.txt"), "w") as fh:
            fh.write(err)
    elif not keep:
        shutil.rmtree(d, ignore_errors=True)
    return problems, d, err

if __name__ == "__main__":
    app = sys.argv[1]; files = sys.argv[2].split(","); first = int(sys.argv[3]); count = int(sys.argv[4])
    n = int(sys.argv[5]) if len(sys.argv) > 5 else 300
    vary = len(sys.argv) > 6 and "vary" in sys.argv[6]
    damaged = []
    if len(sys.argv) > 6 and "dmg" in sys.argv[6]:
        import damage
        r0 = random.Random(7)
        base = open(files[1], "rb").read()
        for tag, blob in list(damage.variants(base, r0, 12)):
            damaged.append(("D%s.WKQ" % tag.upper()[:7], blob))
        FILENAMES.extend(n[:-4] for n, _ in damaged)
    for s in range(first, first + count):
        probs, d, err = run(files, app, s, n, vary=vary, damaged=damaged)
        if probs:
            first_err = [l for l in err.splitlines() if "ERROR" in l or "runtime error" in l or "SUMMARY" in l][:3]
            print("seed", s, probs, d, first_err, flush=True)
    print("done", app, first, count)
