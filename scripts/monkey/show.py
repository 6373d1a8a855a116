import monkey, sys
def show(script, app='RING', path='../apps', rows=None):
    p,d,e=monkey.run([path+'/%s.OVR'%app, path+'/%s.WKQ'%app],app,1,0,script=script,keep=True)
    print(p, e[:300])
    for i,l in enumerate(open(d+'/screen.txt').read().splitlines()):
        if l.startswith('---') or rows is None or (i%26-1) in rows: print(l)
    import os; print(os.listdir(d+'/WORK'))
if __name__ == "__main__":
    app = sys.argv[2] if len(sys.argv) > 2 else 'RING'
    path = '../demo' if app == 'LOAN' else '../apps'
    rows = [int(x) for x in sys.argv[3].split(',')] if len(sys.argv) > 3 else None
    show(sys.argv[1], app, path, rows)
