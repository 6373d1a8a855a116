import random, subprocess, sys, os
sys.path.insert(0, '.')
import damage
src = sys.argv[1]; count = int(sys.argv[2]); seed = int(sys.argv[3])
rng = random.Random(seed)
data = open(src, 'rb').read()
bad = 0
for tag, blob in damage.variants(data, rng, count):
    p = '/tmp/mdump/X.OVR'
    open(p, 'wb').write(blob)
    try:
        r = subprocess.run(['../quire-build', '--dump', p], capture_output=True, timeout=30,
                           env=dict(os.environ, ASAN_OPTIONS='detect_leaks=1', UBSAN_OPTIONS='print_stacktrace=1:halt_on_error=1'))
        rc, err = r.returncode, r.stderr.decode('latin1')
    except subprocess.TimeoutExpired:
        rc, err = 'TIMEOUT', ''
    if rc not in (0, 1) or 'Sanitizer' in err or 'runtime error' in err:
        bad += 1
        open('/tmp/mdump/bad-%s.OVR' % tag, 'wb').write(blob)
        print(tag, rc, [l for l in err.splitlines() if 'ERROR' in l or 'runtime error' in l or 'SUMMARY' in l][:3], flush=True)
print('done', bad)
