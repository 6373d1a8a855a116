#!/usr/bin/env python3
"""Damaged OVR and WKQ files: truncations and byte flips of built ones."""
import os, random, sys, shutil
sys.path.insert(0, os.path.dirname(__file__))
import monkey

def variants(data, rng, count):
    n = len(data)
    cuts = sorted(set([0, 1, 2, 4, 8, 16, 32, 64, 100, 128, 256, 512, n // 4, n // 2, n - 1, n - 2, n - 16] +
                      [rng.randrange(max(1, n)) for _ in range(count)]))
    for c in cuts:
        if 0 <= c < n:
            yield "cut%d" % c, data[:c]
    for i in range(count):
        b = bytearray(data)
        for _ in range(rng.choice([1, 1, 2, 4, 16])):
            p = rng.randrange(n)
            b[p] = rng.choice([0, 0xFF, 0x80, 0x7F, b[p] ^ (1 << rng.randrange(8)), rng.randrange(256)])
        yield "flip%d" % i, bytes(b)

if __name__ == "__main__":
    app, ovr, wkq, which, count, seed = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
    rng = random.Random(seed)
    src = {"ovr": ovr, "wkq": wkq}[which]
    data = open(src, "rb").read()
    stage = "/tmp/monkey-stage-%s-%s" % (app, which)
    os.makedirs(stage, exist_ok=True)
    for k, (tag, blob) in enumerate(variants(data, rng, count)):
        o = os.path.join(stage, os.path.basename(ovr)); w = os.path.join(stage, os.path.basename(wkq))
        shutil.copy(ovr, o); shutil.copy(wkq, w)
        open(o if which == "ovr" else w, "wb").write(blob)
        script = "".join(rng.choice(["~", "{ESC}", "{DOWN}", "1~", "{CALC}", "/", "{RIGHT}", "{KEY 3}", "x", "/FS~R", "/FR~", "{SNAP}"]) for _ in range(40))
        probs, d, err = monkey.run([o, w], app, 100000 + k, 0, script=script, timeout=60)
        if probs:
            open(os.path.join(d, "variant.txt"), "w").write(tag)
            lines = [l for l in err.splitlines() if "ERROR" in l or "runtime error" in l or "SUMMARY" in l][:3]
            print(which, tag, probs, d, lines, flush=True)
        if probs and "sanitizer" in probs or probs and "rc" in probs[0]:
            shutil.copy(o if which == "ovr" else w, d + "/damaged.bin")
    print("done", which)
