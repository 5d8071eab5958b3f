"""The checks' documented rules, written a second time in plain Python for the
golden cases beside this file (docs/checks.md, docs/host.md): each case's
make.py builds a small project with planted answers and calls these to write
the cells the real program must produce. Nothing here calls the C++ code.

Cell values are what a reader of the saved workbook sees: the checks write
text, and text that reads as a number is stored as that number. Each number
carries the tolerance of the format it was written with (one unit of its last
printed digit), so a value that rounds the other way on a last bit still
matches."""
import json
import math

K = 7.024677481251312e-6  # 1 / (1.21 * 343^2)
WHITE, RED, YELLOW, GREY = "FFFFFF", "FF0000", "FFFF00", "C0C0C0"
NAME, HEADER = "FFFF99", "99CCFF"

NOMINAL = [100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000,
           2500, 3150, 4000, 5000]


def labels(bands):
    """The host's band texts, "%5.0f" of the nominal centres."""
    centres = [f for f in NOMINAL if bands["start"] <= f <= bands["end"]]
    return ["%5.0f" % f for f in centres]


def db(x):
    return 0.0 if x == 0 else 10.0 * math.log10(x)


def shown(text):
    """What the sheet holds for a written text: a number when it reads as one."""
    try:
        return float(text)
    except ValueError:
        return text


def cell(sheet, row, column, text, fmt=None, fill=None, number_format=None, check_fill=True,
         atol=0.0):
    """One expected cell; `fmt` is the printf format the number was written with,
    `atol` the rounding noise a value computed as a difference may carry."""
    out = {"sheet": sheet, "row": row, "column": column}
    if fmt is None:
        out["value"] = None if text is None else shown(text)
    else:
        value = float(fmt % text)
        out["value"] = value
        if fmt in ("%f", "%.6f"):
            unit = 1e-6
        elif fmt == "%e":
            unit = 10.0 ** (math.floor(math.log10(abs(value))) - 6) if value else 1e-300
        elif fmt == "%g":
            unit = 10.0 ** (math.floor(math.log10(abs(value))) - 5) if value else 1e-300
        else:  # %d
            unit = 0.0
        out["tolerance"] = max(1.01 * unit, atol)
    if check_fill:
        out["fill"] = fill
    if number_format is not None:
        out["format"] = number_format
    return out


def write(folder, project, settings, expected):
    for name, data in (("project.json", project), ("settings.json", settings),
                       ("expected.json", expected)):
        with open(f"{folder}/{name}", "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=1)
            f.write("\n")


# ---------------------------------------------------------------------------
# Linear algebra of a few subsystems: Gauss-Jordan with partial pivoting.

def inverse(a):
    n = len(a)
    m = [list(row) + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        pivot = m[c][c]
        m[c] = [v / pivot for v in m[c]]
        for r in range(n):
            if r != c and m[r][c] != 0.0:
                f = m[r][c]
                m[r] = [v - f * w for v, w in zip(m[r], m[c])]
    return [row[n:] for row in m]


# ---------------------------------------------------------------------------
# The host's experimental SEA ("CalcMultiExpERs", docs/host.md).

def pairs_of(project):
    out = {}
    for x in project["experiments"]:
        out.setdefault((x["excited"], x["response"]), {})[x["number"]] = x
    return out


def model_ratios(project, names, energy_ratio):
    """{(k, i): [ER'(k -> i) per band]} over the system the host builds from
    `names`: the names, then the model's targets, keeping those excited in
    some measured pair. `energy_ratio(k, i)` gives the measured mean ratio
    per band, or None where nothing was measured."""
    excited = {x["excited"] for x in project["experiments"]}
    system = []
    for n in list(names) + list(project["targets"]):
        if n not in system and n in excited:
            system.append(n)
    joined = {frozenset(j) for j in project["junctions"]}
    size = len(system)
    bands = len(labels(project["bands"]))
    out = {}
    for b in range(bands):
        r = [[0.0] * size for _ in range(size)]
        for i, si in enumerate(system):
            for k, sk in enumerate(system):
                if i == k:
                    r[i][k] = 1.0
                else:
                    er = energy_ratio(sk, si)
                    r[i][k] = er[b] if er is not None else 0.0
        m = inverse(r)
        for k in range(size):
            for j in range(size):
                if k != j and (frozenset((system[k], system[j])) not in joined or m[k][j] > 0):
                    m[k][j] = 0.0
        g = inverse(m)
        for i in range(size):
            # Reachable from i along non-zero entries: others are exactly 0.
            seen, todo = {i}, [i]
            while todo:
                x = todo.pop()
                for y in range(size):
                    if y not in seen and x != y and m[x][y] != 0.0:
                        seen.add(y)
                        todo.append(y)
            for k in range(size):
                if k not in seen:
                    g[i][k] = 0.0
        for k in range(size):
            for i in range(size):
                if i != k:
                    out.setdefault((system[k], system[i]), []).append(g[i][k] / g[k][k])
    return out


def measured_ratio(project):
    pairs = pairs_of(project)

    def er(a, b):
        runs = pairs.get((a, b))
        if not runs:
            return None
        bands = len(next(iter(runs.values()))["energyRatio"])
        return [sum(x["energyRatio"][i] for x in runs.values()) / len(runs) for i in range(bands)]
    return er


# ---------------------------------------------------------------------------
# The validity check: "Output1" and "Output2".

def validity(project, settings):
    v = settings["validation"]
    texts = labels(project["bands"])
    ends = sorted([texts.index("%5.0f" % float(v["lowerFreq"])),
                   texts.index("%5.0f" % float(v["upperFreq"]))])
    first, last = ends
    d, t = v["diffThreshold"], v["expERThreshold"]
    measured = measured_ratio(project)
    cells = []
    cells += [cell("Output1", 2, 3, "SS1", fill=HEADER), cell("Output1", 2, 4, "SS2", fill=HEADER)]
    cells += [cell("Output2", 2, 3, "加振サブシステム", fill=HEADER),
              cell("Output2", 2, 4, "応答サブシステム", fill=HEADER),
              cell("Output2", 2, 5, None, fill=HEADER)]
    for k in range(first, last + 1):
        cells.append(cell("Output1", 2, k - first + 5, texts[k] + "Hz", fill=HEADER))
        cells.append(cell("Output2", 2, k - first + 6, texts[k] + "Hz", fill=HEADER))
    row1 = row2 = 3
    flagged = []
    for group in ("front", "rear", "center"):
        names = v[group]
        if len(names) <= 1:
            continue
        model = model_ratios(project, names, measured)
        for i in range(len(names) - 1):
            for j in range(i + 1, len(names)):
                a, b = measured(names[i], names[j]), measured(names[j], names[i])
                if a is None or b is None:
                    continue
                cells += [cell("Output1", row1, 2, "%d" % (row1 - 2), fill=WHITE),
                          cell("Output1", row1, 3, names[i], fill=NAME),
                          cell("Output1", row1, 4, names[j], fill=NAME)]
                for k in range(first, last + 1):
                    x = a[k] * b[k]
                    assert abs(x - 1.0) > 1e-6, "a product this near 1 is no planted answer"
                    cells.append(cell("Output1", row1, k - first + 5, x, "%g",
                                      RED if x > 1.0 else WHITE, "0.0"))
                row1 += 1
        for i in range(len(names) - 1):
            for j in range(i + 1, len(names)):
                for p, q in ((names[i], names[j]), (names[j], names[i])):
                    e = measured(p, q)
                    m = model.get((p, q))
                    if e is None or m is None:
                        continue
                    r = row2
                    cells += [cell("Output2", r, 2, "%d" % ((r - 3) // 2 + 1), fill=WHITE),
                              cell("Output2", r, 3, p, fill=NAME),
                              cell("Output2", r, 4, q, fill=NAME),
                              cell("Output2", r, 5, "Diff [dB]", fill=HEADER),
                              cell("Output2", r + 1, 2, None, fill=WHITE),
                              cell("Output2", r + 1, 3, None, fill=NAME),
                              cell("Output2", r + 1, 4, None, fill=NAME),
                              cell("Output2", r + 1, 5, "Exp ER [dB]", fill=HEADER)]
                    for k in range(first, last + 1):
                        c = k - first + 6
                        ek, mk = e[k], m[k]
                        big = db(ek) if ek >= 0 else None
                        gap = mk <= 0 or ek < 0
                        diff = None if gap else db(mk) - big
                        if mk == 0:
                            red = ek != 0 and big is not None and big > t
                        else:
                            red = big is not None and diff is not None and big > t and diff < d
                        if big is not None:
                            assert abs(big - t) > 1e-3, "a level this near T is no planted answer"
                        if diff is not None:
                            assert abs(diff - d) > 1e-3, "a difference this near D is no planted answer"
                        colour = RED if red else GREY if gap else WHITE
                        if red:
                            flagged.append((p, q, texts[k].strip()))
                        cells.append(cell("Output2", r, c, diff, "%g", colour, "0.0", atol=1e-9)
                                     if diff is not None else
                                     cell("Output2", r, c, None, fill=colour, number_format="0.0"))
                        cells.append(cell("Output2", r + 1, c, big, "%g", colour, "0.0")
                                     if big is not None else
                                     cell("Output2", r + 1, c, None, fill=colour,
                                          number_format="0.0"))
                    row2 += 2
    # Nothing below the tables.
    empty = [{"sheet": "Output1", "row": row1, "column": c} for c in range(2, 6)]
    empty += [{"sheet": "Output2", "row": row2, "column": c} for c in range(2, 7)]
    return cells, empty, flagged


# ---------------------------------------------------------------------------
# The sensor-placement check: its estimates, pass 1 and pass 2.

def mark_code(mark):
    return 0 if mark in ("×", "x") else 2 if mark in ("○", "o") else 1


def number(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return 0


def experiment_numbers(table):
    return sorted({number(t) for t in table if 0 < number(t) < 100})


def use_flags(entry, n):
    if entry.get("useMode", 0) == 0:
        return [1] * n
    rows = entry.get("lpTable", [])
    flags = []
    symmetric = entry.get("symmetry", 1) == 0
    for j in range(1, n + 1):
        for row in rows:
            if symmetric and j in (number(row[0]), number(row[1])):
                flags.append(1 if row[2] else 0)
            elif not symmetric and number(row[0]) == j:
                flags.append(1 if row[1] else 0)
    return flags


def mean(values):
    values = list(values)
    return sum(values) / len(values) if values else float("nan")


class Sensor:
    """One setting's estimates over the measured pairs of `project`."""

    def __init__(self, project, setting):
        self.p = project
        self.s = setting
        self.pairs = pairs_of(project)
        self.size = {x["name"]: x.get("mass", x.get("volume")) for x in project["subsystems"]}
        self.entries = {e["name"]: e for e in setting["subsystems"]}
        self.bands = len(labels(project["bands"]))
        self.cavity = setting["target"]

    def pair(self, a, b, n):
        return self.pairs.get((a, b), {}).get(n)

    def exp_no(self, name):
        return number(self.entries[name].get("expNo", "1"))

    def rim(self, name):
        e = self.entries[name]
        if e.get("rimMode", 0) == 1:
            return e["rimSubsystem"], experiment_numbers(e.get("rimTable", []))
        return self.s["defaultRimSubsystem"], experiment_numbers(self.s["defaultRimTable"])

    def flag_list(self, name, n):
        flags = use_flags(self.entries[name], n)
        return flags + [0] * (n - len(flags))

    def ratio(self, v, r, q, use_a, use_b, w, scale, mass, b):
        """ū²·w·scale / (v̄²·mass) of one band of a pair's transfer values."""
        vb = v[b]
        self_ = mean(vb[k][j] for k in range(r) for j in range(r)
                     if j != k and use_a[k] > 0 and use_a[j] > 0)
        cross = mean(vb[k][r + x] for k in range(r) if use_a[k] > 0 for x in range(q)
                     if use_b is None or use_b[x] > 0)
        return cross * cross * w * scale / (self_ * self_ * mass)

    def flank_er(self, name):
        x = self.pair(name, self.cavity, self.exp_no(name))
        if x is None:
            return [1.0] * self.bands
        r = x["points"]["excited"]
        q = x["points"]["response"]
        use = self.flag_list(name, r)
        return [self.ratio(x["velocity"], r, q, use, None, self.size[self.cavity], K,
                           self.size[name], b) for b in range(self.bands)]

    def flank_energy(self, name):
        rim, runs = self.rim(name)
        out = [0.0] * self.bands
        self_excited = rim == name
        for n in runs:
            x = self.pair(name, self.cavity, n) if self_excited else self.pair(rim, name, n)
            if x is None:
                continue
            r = x["points"]["excited"]
            if self_excited:
                use = self.flag_list(name, r)
                vals = lambda b: [x["velocity"][b][k][j] for k in range(r) if use[k] > 0
                                  for j in range(r) if use[j] > 0]
            else:
                q = x["points"]["response"]
                ex, re_ = self.flag_list(rim, r), self.flag_list(name, q)
                vals = lambda b: [x["velocity"][b][k][r + j] for k in range(r) if ex[k] > 0
                                  for j in range(q) if re_[j] > 0]
            for b in range(self.bands):
                t = mean(vals(b))
                out[b] += t * t * self.size[name]
        return out

    def target_er(self, name, use, b):
        x = self.pair(name, self.cavity, self.exp_no(name))
        r, q = x["points"]["excited"], x["points"]["response"]
        return self.ratio(x["velocity"], r, q, use, None, self.size[self.cavity], K,
                          self.size[name], b)

    def target_energy(self, name, use, b):
        rim, runs = self.rim(name)
        self_excited = rim == name
        total = 0.0
        for n in runs:
            x = self.pair(name, self.cavity, n) if self_excited else self.pair(rim, name, n)
            if x is None:
                continue
            rx = x["points"]["excited"]
            ry = rx if self_excited else x["points"]["response"]
            flags = self.flag_list(rim, rx)
            off = 0 if self_excited else rx
            t = mean(x["velocity"][b][k][off + j] for j in range(ry) if j < len(use) and use[j] == 1
                     for k in range(rx) if self_excited or flags[k] > 0)
            total += t * t * self.size[name]
        return total


def sensor(project, settings):
    """The cells of every setting's output sheet and of the last one's "Calc"
    (each setting makes "Calc" anew), and what pass 1 chose in each."""
    cells, empty, chosen = [], [], []
    group = settings["sensor"]["settings"]
    for i, s in enumerate(group):
        c, e, steps = sensor_setting(project, s)
        cells += [x for x in c if x["sheet"] != "Calc" or i + 1 == len(group)]
        empty += e
        chosen.append(steps)
    return cells, empty, chosen


def sensor_setting(project, s):
    est = Sensor(project, s)
    sheet = s["sheetName"]
    texts = labels(project["bands"])
    nb = len(texts)
    lo, hi = sorted([texts.index("%5.0f" % float(s["lowerFreq"])),
                     texts.index("%5.0f" % float(s["upperFreq"]))])
    threshold = s["threshold"]
    mode = s["localPointMode"]
    two, pair_rows = mode == 1, mode == 0
    targets = [s["evalTarget1"]] + ([s["evalTarget2"]] if two else [])
    children = [e["name"] for e in s["subsystems"]]
    flanks = [n for n in reversed(children)
              if est.entries[n].get("processing") and not est.entries[n].get("evalTarget")]
    flank_er = {f: est.flank_er(f) for f in flanks}
    flank_energy = {f: est.flank_energy(f) for f in flanks}
    d = est.pair(targets[0], est.cavity, est.exp_no(targets[0]))["points"]["excited"]
    codes = [1] * d
    lp1, lp2 = [], []
    for row in s["localPoints"]:
        a = number(row[0])
        if a <= 0:
            continue
        b = number(row[1]) if pair_rows else 0
        lp1.append(a)
        lp2.append(b)
        code = mark_code(row[2] if pair_rows else row[1])
        if a <= d:
            codes[a - 1] = code
        if pair_rows and 0 < b <= d:
            codes[b - 1] = code
    g = len(lp1)
    cells = []

    # The measured cavity energy, experiment by experiment, on "Calc".
    exp = [0.0] * nb
    e = 0
    for n in experiment_numbers(s["defaultRimTable"]):
        x = est.pair(s["defaultRimSubsystem"], est.cavity, n)
        if x is None:
            continue
        e += 1
        for b in range(nb):
            exp[b] += x["energy"]["response"][b]
            cells.append(cell("Calc", b + 1, e, x["energy"]["response"][b], "%e", check_fill=False))
    for b in range(nb):
        cells.append(cell("Calc", b + 1, e + 1, exp[b], "%e", check_fill=False))
        exp[b] = db(exp[b])
        cells.append(cell("Calc", nb + 2 + b, e + 1, exp[b], "%f", check_fill=False))

    def point_list(points):
        return "".join(" %d" % (i + 1) for i, v in enumerate(points) if v > 0)

    # Pass 1.
    cells += [cell(sheet, 3, 3, "%d" % g, check_fill=False)]
    for c, text in zip((4, 5, 6), ("Negative", "Positive", "LP")):
        cells.append(cell(sheet, 24, c, text, check_fill=False))
    current = list(codes)
    alive = [1] * g
    steps = []
    for step in range(g):
        base = (3 * nb + 2) * step
        col = 4 * step + 4
        for c, text in zip((col, col + 1, col + 2), ("Negative", "Positive", "LP")):
            cells.append(cell(sheet, 9, c, text, check_fill=False))
        listed, sets, pos, neg = [], {}, {}, {}
        calc_col = 2
        for row in range(g):
            if not alive[row] or codes[row] != 1:
                continue
            cand = list(current)
            cand[lp1[row] - 1] = 0
            if pair_rows and lp2[row] > 0:
                cand[lp2[row] - 1] = 0
            ieer = []
            for b in range(nb):
                # A term without a value (a mean over no points, as for a
                # target left with one point: no pair of its own) is left out.
                terms = [flank_energy[f][b] * flank_er[f][b] for f in flanks]
                terms += [est.target_energy(t, cand, b) * est.target_er(t, cand, b)
                          for t in targets]
                ieer.append(sum(x for x in terms if math.isfinite(x)))
            p = n = 0.0
            for b in range(lo, hi + 1):
                dd = db(ieer[b]) - exp[b] - threshold
                if dd > 0:
                    p += dd
                else:
                    n += dd
            r = 10 + len(listed)
            listed.append(row)
            sets[row], pos[row], neg[row] = cand, p, n
            if r < 25:  # later rows hold the step summaries
                cells += [cell(sheet, r, col, n, "%.6f", check_fill=False),
                          cell(sheet, r, col + 1, p, "%.6f", check_fill=False),
                          cell(sheet, r, col + 2, point_list(cand), check_fill=False)]
            if step == 0:  # the candidates' terms on "Calc"
                columns = [(f, flank_energy[f], flank_er[f]) for f in flanks]
                columns += [(t, [est.target_energy(t, cand, b) for b in range(nb)],
                             [est.target_er(t, cand, b) for b in range(nb)]) for t in targets]
                for name, energy, er in columns:
                    cells.append(cell("Calc", base + 2 * nb + 2, calc_col, name, check_fill=False))
                    for b in range(nb):
                        cells += [
                            cell("Calc", base + 2 * nb + 3 + b, calc_col, energy[b], "%e",
                                 check_fill=False),
                            cell("Calc", base + 3 * nb + 3 + b, calc_col, er[b], "%f",
                                 check_fill=False),
                            cell("Calc", base + 4 * nb + 3 + b, calc_col, energy[b] * er[b], "%e",
                                 check_fill=False)]
                    calc_col += 1
                for b in range(nb):
                    cells.append(cell("Calc", base + 4 * nb + 3 + b, calc_col, ieer[b], "%e",
                                      check_fill=False))
                calc_col += 1
        above = [row for row in listed if neg[row] >= 0]
        if len(above) == 1:
            chosen = above[0]
        else:
            best, chosen = (0.0, 0) if above else (-1000.0, 0)
            for row in listed:
                value = pos[row] if above else neg[row]
                if value > best:
                    best, chosen = value, row
        if chosen not in sets:
            sets[chosen] = list(current)
            sets[chosen][lp1[chosen] - 1] = 0
        current = sets[chosen]
        steps.append((chosen, current))
        # The yellow row: the alive rows before it that are still 1 at their index.
        o = sum(1 for j in range(chosen) if alive[j] and current[j] == 1)
        for i, row in enumerate(listed):
            if 10 + i < 24:
                for c in (col, col + 1, col + 2):
                    cells.append({"sheet": sheet, "row": 10 + i, "column": c,
                                  "fill": YELLOW if i == o else None})
        kept = sum(1 for v in current if v > 0)
        cells += [cell(sheet, 25 + step, 3, "%d" % kept, check_fill=False),
                  cell(sheet, 25 + step, 4, neg.get(chosen, 0.0), "%.6f", check_fill=False),
                  cell(sheet, 25 + step, 5, pos.get(chosen, 0.0), "%.6f", check_fill=False),
                  cell(sheet, 25 + step, 6, point_list(current), check_fill=False)]
        alive[chosen] = 0
        if sum(1 for v in current if v == 1) <= 2 or step + 1 == g:
            break
    empty = [{"sheet": sheet, "row": 9, "column": 4 * len(steps) + 4}]

    # Pass 2: per step, the estimated ratios written into a copy of the
    # project, the host's model ratios over the processing list, the
    # prediction with them.
    cells += [cell(sheet, 46, 4, "Abs Sum", check_fill=False),
              cell(sheet, 46, 5, "Abs Ave", check_fill=False)]
    processing = [n for n in children if est.entries[n].get("processing")]
    for k, (_, points) in enumerate(steps):
        copy = json.loads(json.dumps(project))
        cp = pairs_of(copy)

        def set_pair_er(a, b, use_a, use_b, to_cavity):
            other = est.cavity if to_cavity else b
            x = cp.get((a, other), {}).get(est.exp_no(a))
            if x is None:
                return
            r = x["points"]["excited"]
            q = x["points"]["response"]
            w = est.size[other]
            x["energyRatio"] = [est.ratio(x["velocity"], r, q, use_a, None if to_cavity else use_b,
                                          w, K if to_cavity else 1.0, est.size[a], b)
                                for b in range(nb)]

        def use_of(name):
            if name in targets or est.entries[name].get("evalTarget"):
                return points
            x = est.pair(name, est.cavity, est.exp_no(name))
            return est.flag_list(name, x["points"]["excited"] if x else 30)

        for t in children:
            if not est.entries[t].get("evalTarget"):
                continue
            set_pair_er(t, None, points, None, True)
            for other in processing:
                if other == t:
                    continue
                set_pair_er(t, other, points, use_of(other), False)
                set_pair_er(other, t, use_of(other), points, False)
        model = model_ratios(copy, processing, measured_ratio(copy))
        ieer = []
        for b in range(nb):
            total = sum(est.target_energy(t, points, b) * model[(t, est.cavity)][b]
                        for t in targets)
            total += sum(flank_energy[f][b] * model[(f, est.cavity)][b] for f in flanks)
            ieer.append(db(total))
        n_points = sum(1 for v in points if v > 0)
        diff = [ieer[b] - exp[b] for b in range(nb)]
        abs_sum = sum(abs(diff[b]) for b in range(lo, hi + 1))
        u = 4 * k + 4
        cells += [cell(sheet, 119, u, "EXP", check_fill=False),
                  cell(sheet, 119, u + 1, "LP%d" % n_points, check_fill=False),
                  cell(sheet, 149, u, "Diff", check_fill=False)]
        for b in range(nb):
            cells += [cell(sheet, 120 + b, u - 1, texts[b], check_fill=False),
                      cell(sheet, 120 + b, u, exp[b], "%f", check_fill=False),
                      cell(sheet, 120 + b, u + 1, ieer[b], "%f", check_fill=False),
                      cell(sheet, 150 + b, u - 1, texts[b], check_fill=False),
                      cell(sheet, 150 + b, u, diff[b], "%f", check_fill=False)]
        cells += [cell(sheet, 47 + k, 3, "%d" % n_points, check_fill=False),
                  cell(sheet, 47 + k, 4, abs_sum, "%f", check_fill=False),
                  cell(sheet, 47 + k, 5, abs_sum / (hi - lo + 1), "%f", check_fill=False)]
        if n_points < 3 or k + 1 == g:
            break
    return cells, empty, steps
