#!/usr/bin/env python3
"""Exact references for the matrix and regression tests, computed with rational arithmetic.

Writes tests/commands/references.inc: C++ tables of the inputs (doubles that are exact in
binary, written so that they read back bit for bit) and of the exact results rounded once to
the nearest double. Run it from anywhere: python3 tests/commands/make_references.py
A path given as the first argument receives the output instead (the tests compare the two).
"""
from decimal import Decimal, getcontext
from fractions import Fraction
import os
import sys

getcontext().prec = 50
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "references.inc")


def exact(x):
    """The exact rational value of a double."""
    return Fraction(x)


def invert(m):
    """Gauss-Jordan inverse over the rationals; None when singular."""
    n = len(m)
    a = [list(row) + [Fraction(int(i == j)) for j in range(n)] for i, row in enumerate(m)]
    for c in range(n):
        p = next((r for r in range(c, n) if a[r][c] != 0), None)
        if p is None:
            return None
        a[c], a[p] = a[p], a[c]
        piv = a[c][c]
        a[c] = [v / piv for v in a[c]]
        for r in range(n):
            if r != c and a[r][c] != 0:
                f = a[r][c]
                a[r] = [v - f * w for v, w in zip(a[r], a[c])]
    return [row[n:] for row in a]


def dbl(f):
    """A rational as the C++ literal of the nearest double (repr reads back exactly)."""
    return repr(float(f))


def sqrt(f):
    return Fraction(Decimal(f.numerator) / Decimal(f.denominator)).limit_denominator(10**40) if f == 0 else \
        Fraction((Decimal(f.numerator) / Decimal(f.denominator)).sqrt())


def matrix_cases():
    cases = []
    cases.append(("integer 2x2", [[4, 7], [2, 6]]))
    cases.append(("integer 3x3", [[2, -1, 0], [-1, 2, -1], [0, -1, 2]]))
    # The first column's largest scaled element is in the last row: the rows are exchanged
    # and the columns put back at the end.
    cases.append(("pivot from a lower row", [[1, 2, 3], [4, 5, 6], [7, 8, 10]]))
    cases.append(("integer 4x4", [[5, 1, 0, 2], [1, 4, 1, 0], [0, 1, 3, 1], [2, 0, 1, 6]]))
    cases.append(("negative and fractional", [[0.5, -2, 1], [3, 0.25, -1], [-1, 1, 8]]))
    cases.append(("1x1", [[8]]))
    for n in range(2, 11):
        h = [[float(Fraction(1, i + j + 1)) for j in range(n)] for i in range(n)]
        cases.append(("Hilbert %d" % n, h))
    singular = [
        ("singular: a row of zeros", [[1, 2, 3], [0, 0, 0], [4, 5, 6]]),
        ("singular: dependent rows", [[1, 2, 3], [2, 4, 6], [1, 0, 1]]),
        ("singular: 1x1 zero", [[0]]),
        ("singular: dependent columns", [[1, 1, 2], [2, 3, 5], [4, 1, 5]]),
    ]
    return cases, singular


def regression(name, xs, ys, zero_intercept):
    """Least squares over the rationals: coefficients, their standard errors, the standard
    error of the estimate, R squared and the degrees of freedom, as the command defines them
    (R squared around the mean of y in both modes)."""
    n, k = len(ys), len(xs[0])
    X = [[exact(v) for v in row] for row in xs]
    Y = [exact(v) for v in ys]
    cols = list(range(k)) if zero_intercept else [None] + list(range(k))
    def x_of(row, c):
        return Fraction(1) if c is None else X[row][c]
    m = [[sum(x_of(r, a) * x_of(r, b) for r in range(n)) for b in cols] for a in cols]
    xy = [sum(x_of(r, a) * Y[r] for r in range(n)) for a in cols]
    inv = invert(m)
    b = [sum(inv[h][j] * xy[j] for j in range(len(cols))) for h in range(len(cols))]
    fitted = [sum(b[h] * x_of(r, cols[h]) for h in range(len(cols))) for r in range(n)]
    sse = sum((Y[r] - fitted[r]) ** 2 for r in range(n))
    df = n - k - (0 if zero_intercept else 1)
    s2 = sse / df
    sy, syy = sum(Y), sum(v * v for v in Y)
    explained = sum(b[h] * xy[h] for h in range(len(cols)))
    v = sy * sy / n
    r2 = (explained - v) / (syy - v)
    off = 0 if zero_intercept else 1
    coef = b[off:]
    se = [sqrt(s2 * inv[off + j][off + j]) for j in range(k)]
    constant = Fraction(0) if zero_intercept else b[0]
    return dict(name=name, xs=xs, ys=ys, z=int(zero_intercept), constant=constant, coef=coef, se=se,
                sey=sqrt(s2), r2=r2, df=df)


def regression_sets():
    sets = []
    # Well conditioned: three regressors of small integers, y with an irregular remainder.
    xs, ys = [], []
    for i in range(20):
        a, b, c = (i * 7) % 11 - 5, (i * i) % 13 - 6, (3 * i + 1) % 7 - 3
        e = ((i * 37) % 17 - 8) / 16
        xs.append([float(a), float(b), float(c)])
        ys.append(4.5 + 2 * a - 1.25 * b + 0.5 * c + e)
    sets.append(regression("well conditioned, 3 columns", xs, ys, False))
    # The same data with the constant forced to zero.
    sets.append(regression("well conditioned, no constant", xs, ys, True))
    # An exact line.
    sets.append(regression("exact line y = 2x + 1", [[float(x)] for x in range(1, 11)],
                           [2.0 * x + 1 for x in range(1, 11)], False))
    # Polynomials in the style of the classic accuracy sets: x = 0..20, the powers x..x^5 as
    # the columns. An exact fit of 1 + x + ... + x^5, then the same polynomial with a large
    # alternating remainder, then a milder quadratic at large x.
    px = [[float(x ** p) for p in range(1, 6)] for x in range(21)]
    sets.append(regression("degree 5, exact fit", px, [float(sum(x ** p for p in range(6))) for x in range(21)], False))
    sets.append(regression("degree 5, large remainder", px,
                           [float(sum(x ** p for p in range(6)) + (100000 if x % 2 else -100000)) for x in range(21)],
                           False))
    qx = [[float(x), float(x * x)] for x in range(1000, 1040, 2)]
    qy = [0.5 + 0.003 * x + 1.5e-6 * x * x + ((x * 13) % 7 - 3) * 1e-4 for x in range(1000, 1040, 2)]
    sets.append(regression("quadratic at large x", qx, qy, False))
    # Through the origin, the constant forced to zero.
    sets.append(regression("through the origin", [[float(x)] for x in range(60, 71)],
                           [float(v) for v in [130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140]], True))
    return sets


def emit():
    lines = ["// Generated by make_references.py: do not edit; run the script again instead.", ""]
    cases, singular = matrix_cases()
    lines.append("struct MatrixReference {\n  const char* name;\n  int n;\n  std::vector<double> a;"
                 "\n  std::vector<double> inverse;  // exact inverse of a, rounded once\n};")
    lines.append("inline const std::vector<MatrixReference> kMatrixReferences = {")
    for name, m in cases:
        inv = invert([[exact(float(v)) for v in row] for row in m])
        flat = ", ".join(repr(float(v)) for row in m for v in row)
        iflat = ", ".join(dbl(v) for row in inv for v in row)
        lines.append('    {"%s", %d, {%s},\n     {%s}},' % (name, len(m), flat, iflat))
    lines.append("};")
    lines.append("inline const std::vector<MatrixReference> kSingularMatrices = {")
    for name, m in singular:
        assert invert([[exact(float(v)) for v in row] for row in m]) is None
        flat = ", ".join(repr(float(v)) for row in m for v in row)
        lines.append('    {"%s", %d, {%s}, {}},' % (name, len(m), flat))
    lines.append("};")
    lines.append("")
    lines.append("struct RegressionReference {\n  const char* name;\n  int n, k, zero_intercept, df;"
                 "\n  std::vector<double> x;  // row by row\n  std::vector<double> y;"
                 "\n  double constant, se_y, r_squared;\n  std::vector<double> coefficients, coefficient_se;\n};")
    lines.append("inline const std::vector<RegressionReference> kRegressionReferences = {")
    for s in regression_sets():
        xflat = ", ".join(repr(v) for row in s["xs"] for v in row)
        yflat = ", ".join(repr(v) for v in s["ys"])
        lines.append('    {"%s", %d, %d, %d, %d,\n     {%s},\n     {%s},\n     %s, %s, %s,\n     {%s},\n     {%s}},' % (
            s["name"], len(s["ys"]), len(s["xs"][0]), s["z"], s["df"], xflat, yflat, dbl(s["constant"]),
            dbl(s["sey"]), dbl(s["r2"]), ", ".join(dbl(v) for v in s["coef"]), ", ".join(dbl(v) for v in s["se"])))
    lines.append("};")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    text = emit()
    with open(sys.argv[1] if len(sys.argv) > 1 else OUT, "w") as f:
        f.write(text)
