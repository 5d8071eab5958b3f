"""Makes the golden case of the validity check: a small car whose measured
energy ratios come from a known SEA model, with two planted faults.

- The model lacks the junction FloorFront-FloorRear that the measured data
  carry strongly: "Output2" must flag both directions (measured ratio above
  T = -5 dB, model ratio only through the Dash and the cabin, far below).
- The Cabin -> Trunk ratio was measured 2000 times too high at 125 Hz and
  160 Hz (another set-up): "Output1" must show those products of the Center
  group (Trunk, Cabin) above 1 in red, and no coupling is left for the model
  there (a negative loss factor): "Output2" has no difference in those bands,
  grey for Trunk -> Cabin and red for Cabin -> Trunk, whose measured level is
  above T.
- Roof and Trunk form the Rear group but were never measured against each
  other: no row for them.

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

# name: (kind, mass or volume, modal density [modes/Hz], damping)
SUBSYSTEMS = {
    "Dash": ("structure", 6.0, 0.30, 0.020),
    "FloorFront": ("structure", 9.0, 0.45, 0.015),
    "FloorRear": ("structure", 8.0, 0.40, 0.015),
    "Roof": ("structure", 7.0, 0.35, 0.020),
    "Trunk": ("structure", 4.0, 0.20, 0.025),
    "Cabin": ("cavity", 3.2, 0.60, 0.010),
}
# The true couplings (eta_ij with i the lower in this list); eta_ji follows
# from n_i eta_ij = n_j eta_ji.
COUPLINGS = {
    ("Dash", "FloorFront"): 0.004, ("Dash", "FloorRear"): 0.002,
    ("FloorFront", "FloorRear"): 0.030,  # the split: nearly one plate
    ("Dash", "Cabin"): 0.003, ("FloorFront", "Cabin"): 0.002, ("FloorRear", "Cabin"): 0.002,
    ("Roof", "Cabin"): 0.003, ("Trunk", "Cabin"): 0.002,
}
# The model's junctions: every true coupling but the floor split.
JUNCTIONS = [list(p) for p in COUPLINGS if p != ("FloorFront", "FloorRear")]
MEASURED = [("Dash", "FloorFront"), ("Dash", "FloorRear"), ("FloorFront", "FloorRear"),
            ("Dash", "Cabin"), ("FloorFront", "Cabin"), ("FloorRear", "Cabin"),
            ("Roof", "Cabin"), ("Trunk", "Cabin")]
MISMEASURED = {("Cabin", "Trunk"): {1: 2000.0, 2: 2000.0}}  # band index: factor


def energies(band):
    """E[i][k]: energy of i with unit power into k (J/W)."""
    names = list(SUBSYSTEMS)
    w = 2 * math.pi * CENTRES[band]
    eta = {}
    for (a, b), value in COUPLINGS.items():
        # Couplings fall with frequency, the floor split's the slowest.
        value *= (CENTRES[band] / 100.0) ** (-0.2 if (a, b) == ("FloorFront", "FloorRear") else -0.6)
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


def main():
    table = [energies(b) for b in range(len(CENTRES))]
    experiments = []
    for a, b in MEASURED:
        for excited, response in ((a, b), (b, a)):
            ek = [table[i][(excited, excited)] for i in range(len(CENTRES))]
            ei = [table[i][(response, excited)] for i in range(len(CENTRES))]
            ratio = [ei[i] / ek[i] * MISMEASURED.get((excited, response), {}).get(i, 1.0)
                     for i in range(len(CENTRES))]

            def amplitude(name, energy):
                kind, size = SUBSYSTEMS[name][:2]
                return math.sqrt(energy / size if kind == "structure" else energy * RHO_C2 / size)
            experiments.append({
                "excited": excited, "response": response, "number": 1,
                "points": {"excited": 1, "response": 1},
                "energy": {"excited": ek, "response": ei},
                "energyRatio": ratio,
                "velocity": [[[amplitude(excited, ek[i]), amplitude(response, ei[i])]]
                             for i in range(len(CENTRES))],
            })
    project = {
        "format": "vibrix-project", "version": 1, "bands": BANDS,
        "subsystems": [{"name": n, "kind": k, ("mass" if k == "structure" else "volume"): s}
                       for n, (k, s, _, _) in SUBSYSTEMS.items()],
        "junctions": JUNCTIONS, "targets": ["Cabin"], "mainTarget": "Cabin",
        "inputs": {"front": ["Dash", "FloorFront", "FloorRear"], "rear": ["Roof", "Trunk"],
                   "center": ["Trunk", "Cabin"], "sensor": []},
        "experiments": experiments,
    }
    settings = {
        "validation": {
            "state": 1, "lowerFreq": "160", "upperFreq": "100",  # reversed on purpose
            "diffThreshold": -3.0, "expERThreshold": -5.0, "outputFile": "validity.xlsx",
            "front": ["Dash", "FloorFront", "FloorRear"], "rear": ["Roof", "Trunk"],
            "center": ["Trunk", "Cabin"],
        }
    }
    cells, empty, flagged = rules.validity(project, settings)
    reds = [c for c in cells if c["sheet"] == "Output1" and c.get("fill") == rules.RED]
    assert {(c["row"], c["column"]) for c in reds} == {(6, 6), (6, 7)}, reds
    floors = [(p, q, f) for p, q in (("FloorFront", "FloorRear"), ("FloorRear", "FloorFront"))
              for f in ("100", "125", "160")]
    assert flagged == floors + [("Cabin", "Trunk", "125"), ("Cabin", "Trunk", "160")], flagged
    expected = {
        "check": "validity",
        "planted": ["Output1: Trunk-Cabin above 1 at 125 and 160 Hz only",
                    "Output2: FloorFront<->FloorRear flagged in every band (missing junction)",
                    "Output2: Trunk-Cabin without model path at 125 and 160 Hz (grey, red)",
                    "Rear: Roof-Trunk never measured, no row"],
        "cells": cells, "empty": empty,
    }
    rules.write(HERE, project, settings, expected)


main()
