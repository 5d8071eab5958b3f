"""Reads a workbook with openpyxl, an independent reader, and prints what
the spreadsheet tests compare as JSON: sheet names in order, and for each
sheet its cells (value, type, fill, borders, number format), charts and
layout (column widths, orientation, pages it is fitted to)."""
import json
import sys

import openpyxl


def colour(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return None
    return str(c.rgb)[-6:]


def side(s):
    return None if s is None or s.style is None else [s.style, colour(s.color)]


def chart_info(chart):
    title = None
    if chart.title is not None and chart.title.tx is not None and chart.title.tx.rich is not None:
        title = "".join(r.t for p in chart.title.tx.rich.p for r in (p.r or []))
    refs = []
    for s in chart.series:
        refs.append(s.val.numRef.f if s.val is not None else s.yVal.numRef.f)
    return {"type": chart.tagname, "series": len(chart.series), "title": title, "values": refs}


book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames, "cells": {}, "charts": {}, "layout": {}}
for ws in book.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            out["cells"][f"{ws.title}!{c.coordinate}"] = {
                "value": c.value,
                "type": c.data_type,
                "fill": colour(c.fill.fgColor) if c.fill.fill_type == "solid" else None,
                "borders": [side(c.border.left), side(c.border.top),
                            side(c.border.bottom), side(c.border.right)],
                "format": c.number_format,
            }
    out["charts"][ws.title] = [chart_info(ch) for ch in ws._charts]
    fit = ws.sheet_properties.pageSetUpPr
    out["layout"][ws.title] = {
        "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth},
        "orientation": ws.page_setup.orientation,
        # 1 is the file format's default, which openpyxl reads as None.
        "fitToPage": bool(fit is not None and fit.fitToPage),
        "fitToWidth": 1 if ws.page_setup.fitToWidth is None else int(ws.page_setup.fitToWidth),
        "fitToHeight": 1 if ws.page_setup.fitToHeight is None else int(ws.page_setup.fitToHeight),
    }
json.dump(out, sys.stdout, ensure_ascii=False)
