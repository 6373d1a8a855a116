import monkey, random, sys
CMDS = ["/WW", "/WH", "/WS", "/WTB", "/WTH", "/WTV", "/WTC", "/WNH", "/WNV", "/WNS", "/WNU", "/WNC", "/WI", "/WE",
        "/RP", "/RU", "/RL", "/RC", "/OZ", "/OB", "/OT", "/OF", "/OS", "/OC", "/OG", "/OD", "/OR", "/RI", "/RM", "/RA",
        "/FXV", "/FXF", "/FXT", "/FCC", "/FCA", "/FCS", "/FCN", "/FCG", "/FA", "/FL", "/FRE", "/B"]
ANS = ["~", "{ESC}", "{ESC}{ESC}", "0~", "1~", "240~", "241~", "-1~", "99999~", "abc~", "B3..G9~", "A1..IV8192~", ".~",
       "{RIGHT 5}{DOWN 5}~", "{NAME}~", "{NAME}{RIGHT}~", "QTY~", "TAB~", "{ABS}~", "{HOME}.{END}{DOWN}~", "..~",
       "{BS}{BS}~", "{UP 3}.{DOWN 400}~", "{PGDN}{TAB}~", "{MOUSE 2,30,10}~", "{CALC}~", "X~", "{WINDOW}~", "{GOTO}A5~"]
NAV = ["{UP}", "{DOWN 7}", "{RIGHT 9}", "{PGDN}", "{TAB}", "{BTAB}", "{HOME}", "{WINDOW}", "{END}{RIGHT}", "{GOTO}AN300~", "{GOTO}A1~", "{MOUSE 2,40,15}", "{MOUSE 4,40,15}", "{MOUSE 2,79,5}", "{MOUSE 2,0,22}", "5~", "{EDIT}~", "{DEL}"]
def gen(rng, n):
    s = ""
    for _ in range(n):
        if rng.random() < 0.5:
            s += rng.choice(CMDS) + "".join(rng.choice(ANS) for _ in range(rng.randint(1, 3)))
        else:
            s += rng.choice(NAV)
    return s
app = sys.argv[1]; files = sys.argv[2].split(","); first = int(sys.argv[3]); count = int(sys.argv[4])
for seed in range(first, first + count):
    rng = random.Random(seed)
    probs, d, err = monkey.run(files, app, seed, 0, script=gen(rng, 300), vary=True)
    if probs:
        print("seed", seed, probs, d, [l for l in err.splitlines() if "ERROR" in l or "runtime error" in l or "SUMMARY" in l][:3], flush=True)
print("done", app, first, count)
