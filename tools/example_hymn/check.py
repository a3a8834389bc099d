# Checks the setting: every measure full, ranges, no crossing, no parallel
# fifths or octaves between any two voices from beat to beat.
from voices import S, A, T, B
NAMES = "CDEFGAB"; STEP = [0, 2, 4, 5, 7, 9, 11]
def midi(p):
    n = STEP[NAMES.index(p[0])] + (1 if "#" in p else 0) - (1 if p[1] == "b" else 0)
    return 12 * (int(p[-1]) + 1) + n
def at_beats(voice):
    out = []
    for m in voice:
        assert sum(d for _, d in m) == 8, m
        t = 0; seq = []
        for p, d in m:
            seq.append((t, p)); t += d
        for beat in range(0, 8, 2):
            out.append(midi([p for s, p in seq if s <= beat][-1]))
    return out
vs = {n: at_beats(v) for n, v in zip("SATB", (S, A, T, B))}
ranges = {"S": (57, 79), "A": (53, 74), "T": (48, 69), "B": (40, 62)}
bad = 0
for n, (lo, hi) in ranges.items():
    for i, x in enumerate(vs[n]):
        if not lo <= x <= hi: print("range", n, i // 4 + 1, i % 4 + 1, x); bad += 1
for i in range(len(vs["S"])):
    if not vs["S"][i] >= vs["A"][i] >= vs["T"][i] >= vs["B"][i]:
        print("crossing at", i // 4 + 1, i % 4 + 1); bad += 1
order = "SATB"
for i in range(len(vs["S"]) - 1):
    for a in range(4):
        for b in range(a + 1, 4):
            x, y = vs[order[a]], vs[order[b]]
            i1 = (x[i] - y[i]) % 12; i2 = (x[i + 1] - y[i + 1]) % 12
            moved = x[i] != x[i + 1] and y[i] != y[i + 1]
            if moved and i1 == i2 and i1 in (0, 7):
                print("parallel", "8ve" if i1 == 0 else "5th", order[a], order[b], "m", i // 4 + 1, "beat", i % 4 + 1); bad += 1
print("problems:", bad)
