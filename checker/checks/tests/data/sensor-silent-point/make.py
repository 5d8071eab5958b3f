"""Makes the golden case of the sensor-placement check: a floor panel with
five local points under rim excitation from the dash, its energy reaching
the cabin, with two plants whose answer is known without computing.

- FloorFront's accelerometer at point 3 reads nothing in the rim experiment
  (Dash -> FloorFront): it only lowers the mean the panel's energy comes
  from, so removing it raises the estimate more than removing any other
  point, and pass 1 must take it out in its first step, whatever the
  threshold.
- The model has no FloorFront-Cabin junction (the true car has one): pass 2's
  model ratio from the floor to the cabin comes only along the flanking path
  through the Dash and the Roof, never 0.

Point 5 is marked "○" (always kept); the range is 125 Hz to 200 Hz of four
bands, so band 100 Hz is written but summed nowhere.

Run `python3 make.py` here to write project.json, settings.json and
expected.json again."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import golden_rules as rules  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BANDS = {"type": "one-third-octave", "start": 100, "end": 200}
CENTRES = [100, 125, 160, 200]
RHO_C2 = 1.21 * 343 ** 2

# name: (kind, mass or volume, modal density, damping, point factors)
SUBSYSTEMS = {
    "Dash": ("structure", 5.0, 0.30, 0.020, [1.0, 0.85, 1.2]),
    "FloorFront": ("structure", 9.0, 0.45, 0.015, [1.0, 0.8, 1.1, 1.25, 0.9]),
    "Roof": ("structure", 7.0, 0.35, 0.020, [0.95, 1.1, 1.0]),
    "Cabin": ("cavity", 3.2, 0.60, 0.010, [1.0, 0.7]),
}
COUPLINGS = {
    ("Dash", "FloorFront"): 0.004, ("Dash", "Roof"): 0.003, ("FloorFront", "Roof"): 0.002,
    ("Dash", "Cabin"): 0.003, ("FloorFront", "Cabin"): 0.004, ("Roof", "Cabin"): 0.003,
}
JUNCTIONS = [list(p) for p in COUPLINGS if p != ("FloorFront", "Cabin")]
SILENT = ("Dash", "FloorFront", 2)  # the rim experiment's response point 3


def energies(band):
    names = list(SUBSYSTEMS)
    w = 2 * math.pi * CENTRES[band]
    eta = {}
    for (a, b), value in COUPLINGS.items():
        value *= (CENTRES[band] / 100.0) ** -0.5
        eta[(a, b)] = value
        eta[(b, a)] = value * SUBSYSTEMS[a][2] / SUBSYSTEMS[b][2]
    n = len(names)
    loss = [[0.0] * n for _ in range(n)]
    for i, a in enumerate(names):
        loss[i][i] = w * (SUBSYSTEMS[a][3] + sum(eta.get((a, b), 0.0) for b in names))
        for j, b in enumerate(names):
            if i != j:
                loss[i][j] = -w * eta.get((b, a), 0.0)
    e = rules.inverse(loss)
    return {(a, b): e[i][k] for i, a in enumerate(names) for k, b in enumerate(names)}


def amplitude(name, energy):
    kind, size = SUBSYSTEMS[name][:2]
    return math.sqrt(energy / size if kind == "structure" else energy * RHO_C2 / size)


def main():
    table = [energies(b) for b in range(len(CENTRES))]
    experiments = []
    names = list(SUBSYSTEMS)
    for a in names:
        for b in names:
            if a == b:
                continue
            fa, fb = SUBSYSTEMS[a][4], SUBSYSTEMS[b][4]
            r, q = len(fa), len(fb)
            ek = [table[i][(a, a)] for i in range(len(CENTRES))]
            ei = [table[i][(b, a)] for i in range(len(CENTRES))]
            velocity = []
            for i in range(len(CENTRES)):
                own, other = amplitude(a, ek[i]), amplitude(b, ei[i])
                rows = []
                for k in range(r):
                    row = [own * fa[k] * fa[j] for j in range(r)]
                    row += [0.0 if (a, b, j) == SILENT else other * fa[k] * fb[j]
                            for j in range(q)]
                    rows.append(row)
                velocity.append(rows)
            experiments.append({
                "excited": a, "response": b, "number": 1,
                "points": {"excited": r, "response": q},
                "energy": {"excited": ek, "response": ei},
                "energyRatio": [ei[i] / ek[i] for i in range(len(CENTRES))],
                "velocity": velocity,
            })
    project = {
        "format": "vibrix-project", "version": 1, "bands": BANDS,
        "subsystems": [{"name": n, "kind": v[0], ("mass" if v[0] == "structure" else "volume"): v[1]}
                       for n, v in SUBSYSTEMS.items()],
        "junctions": JUNCTIONS, "targets": ["Cabin"], "mainTarget": "Cabin",
        "inputs": {"front": [], "rear": [], "center": [], "sensor": ["Dash", "FloorFront", "Roof"]},
        "experiments": experiments,
    }
    floor = {
        "name": " 1", "evalTarget1": "FloorFront", "evalTarget2": "", "target": "Cabin",
        "sheetName": "Floor", "lowerFreq": "200", "upperFreq": "125", "threshold": 0.0,
        "localPointMode": 2,
        "localPoints": [["1", "", ""], ["2", "", ""], ["3", "", ""], ["4", "", ""],
                        ["5", "○", ""]],
        "defaultRimSubsystem": "Dash", "defaultRimTable": ["1"],
        "subsystems": [
            {"name": "FloorFront", "evalTarget": True, "processing": True},
            {"name": "Dash", "processing": True},
            {"name": "Roof", "processing": True},
        ],
    }
    # Rows of point pairs: (1, 2) and (3, 4) go together; point 5 has a row
    # of its own.
    pairs = dict(floor, name=" 2", sheetName="Pairs", localPointMode=0,
                 localPoints=[["1", "2", ""], ["3", "4", ""], ["5", "", ""]])
    # Two targets sharing one point set (the Roof has three points, so
    # points 4 and 5 are the floor's alone); the Dash is the only flank.
    two = dict(floor, name=" 3", sheetName="Two", localPointMode=1, evalTarget2="Roof",
               threshold=-1.0,
               subsystems=[{"name": "FloorFront", "evalTarget": True, "processing": True},
                           {"name": "Dash", "processing": True},
                           {"name": "Roof", "evalTarget": True, "processing": True}])
    # A threshold only the candidate without point 3 lies entirely above.
    one = dict(floor, name=" 4", sheetName="One", threshold=-0.25)
    settings = {"sensor": {"state": 1, "outputFile": "sensor.xlsx",
                           "settings": [floor, pairs, one, two]}}
    cells, empty, steps = rules.sensor(project, settings)
    assert steps[0][0][0] == 2, steps  # point 3 first
    assert steps[1][0][0] == 1, steps  # the row holding point 3
    assert steps[2][0][0] == 2, steps
    assert steps[3][0][0] == 2, steps
    negatives = [c["value"] for c in cells
                 if c["sheet"] == "One" and c["column"] == 4 and 10 <= c["row"] <= 13 and "value" in c]
    assert negatives[2] == 0.0 and max(negatives[:2] + negatives[3:]) < -0.3, negatives
    # The same whatever the threshold: every candidate below or above it.
    for threshold in (60.0, -60.0):
        floor["threshold"] = threshold
        assert rules.sensor(project, settings)[2][0][0][0] == 2, threshold
    floor["threshold"] = 0.0
    expected = {
        "check": "sensor",
        "planted": ["pass 1 step 1 removes point 3 (silent in the rim experiment) in every setting",
                    "pass 2: FloorFront reaches the Cabin only along flanking paths",
                    "point 5 (○) is never a candidate",
                    "One: exactly one candidate entirely above the threshold, chosen"],
        "cells": cells, "empty": empty,
    }
    rules.write(HERE, project, settings, expected)


main()
