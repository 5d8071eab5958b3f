"""Prints the colour scales of a workbook's sheets as openpyxl reads them:
{"Sheet": {"D6:M11": [[type, value, "RRGGBB"], ...]}}, the value null for
the lowest and highest value ("min", "max")."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
out = {}
for ws in book.worksheets:
    scales = {}
    for cf in ws.conditional_formatting:
        for rule in cf.rules:
            if rule.type != "colorScale":
                continue
            cs = rule.colorScale
            stops = [[v.type, None if v.type in ("min", "max") else float(v.val),
                      str(c.rgb)[-6:]] for v, c in zip(cs.cfvo, cs.color)]
            scales[str(cf.sqref)] = stops
    out[ws.title] = scales
json.dump(out, sys.stdout)
