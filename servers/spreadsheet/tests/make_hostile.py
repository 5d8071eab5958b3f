"""Writes the hostile workbooks the spreadsheet server's tests open into the
folder given as the first argument. Only the standard library is used."""
import os
import sys
import zipfile

out = sys.argv[1]

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>"""
RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="%s"/>
</Relationships>"""
SHEET = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1"><v>42</v></c><c r="B1" t="inlineStr"><is><t>text</t></is></c></row>
</sheetData></worksheet>"""


def book(name, parts):
    base = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": ROOT_RELS,
        "xl/workbook.xml": WORKBOOK,
        "xl/_rels/workbook.xml.rels": RELS % "worksheets/sheet1.xml",
        "xl/worksheets/sheet1.xml": SHEET,
    }
    base.update(parts)
    path = os.path.join(out, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in base.items():
            if text is not None:
                z.writestr(part, text)
    return path


book("plain.xlsx", {})
good = open(os.path.join(out, "plain.xlsx"), "rb").read()
open(os.path.join(out, "truncated.xlsx"), "wb").write(good[: len(good) // 2])
open(os.path.join(out, "notzip.xlsx"), "w").write("Name,Value\nA,1\n")

laughs = """<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>&lol3;</t></is></c></row></sheetData></worksheet>"""
book("entities.xlsx", {"xl/worksheets/sheet1.xml": laughs})
book("dotdot.xlsx", {"xl/_rels/workbook.xml.rels": RELS % "../../../etc/passwd"})
book("dotdot-inside.xlsx", {"xl/_rels/workbook.xml.rels": RELS % "../xl/worksheets/sheet1.xml"})
book("nosharedstrings.xlsx", {"xl/worksheets/sheet1.xml": SHEET.replace(
    '<c r="A1"><v>42</v></c>', '<c r="A1" t="s"><v>0</v></c>')})
book("foreign.xlsx", {"xl/media/image1.png": "\x89PNG not really"})

# A sheet that unpacks to 200 MiB of blanks from a few hundred KiB.
with zipfile.ZipFile(os.path.join(out, "bomb.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    for part, text in {"[Content_Types].xml": CONTENT_TYPES, "_rels/.rels": ROOT_RELS,
                       "xl/workbook.xml": WORKBOOK,
                       "xl/_rels/workbook.xml.rels": RELS % "worksheets/sheet1.xml"}.items():
        z.writestr(part, text)
    with z.open("xl/worksheets/sheet1.xml", "w") as f:
        f.write(b'<?xml version="1.0"?><worksheet><sheetData>')
        block = b" " * (1 << 20)
        for _ in range(200):
            f.write(block)
        f.write(b"</sheetData></worksheet>")

# Small files that once took the server to gigabytes, a crash or seconds.
CUSTOM = """<?xml version="1.0" encoding="UTF-8"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"
 xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">
<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="TrovChart.1">
<vt:lpwstr>%s</vt:lpwstr></property></Properties>"""


def chart(args):
    return CUSTOM % ('{"sheet": 0, "macro": "PlotLPTable", "args": %s}' % args)


book("chart-deep.xlsx", {"docProps/custom.xml": chart("[" * 200000 + "]" * 200000)})
book("chart-nested.xlsx", {"docProps/custom.xml": chart("[" * 100 + "]" * 100)})
STYLES = ('<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/'
          'spreadsheetml/2006/main"><cellXfs>%s</cellXfs></styleSheet>')
book("styles-elements.xlsx", {"xl/styles.xml": STYLES % ("<xf/>" * 1100000)})
book("styles-many.xlsx", {"xl/styles.xml": STYLES % ("<xf/>" * 70000)})
STRINGS = ('<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/'
           'spreadsheetml/2006/main">%s</sst>')
book("strings-elements.xlsx", {"xl/sharedStrings.xml": STRINGS % ("<si/>" * 4100000)})
book("strings-many.xlsx", {"xl/sharedStrings.xml": STRINGS % ("<si/>" * 1000001)})
book("strings-negative.xlsx", {
    "xl/sharedStrings.xml": STRINGS % "<si><t>zero</t></si>",
    "xl/worksheets/sheet1.xml": SHEET.replace('<c r="A1"><v>42</v></c>',
                                              '<c r="A1" t="s"><v>-1</v></c>')})
book("not-utf8.xlsx", {"xl/worksheets/sheet1.xml": SHEET.encode().replace(b"text", b"t\xffxt")})
book("not-utf8-shared.xlsx", {
    "xl/sharedStrings.xml": (STRINGS % "<si><t>z\xc0\xafro</t></si>").encode("latin-1"),
    "xl/worksheets/sheet1.xml": SHEET.replace('<c r="A1"><v>42</v></c>',
                                              '<c r="A1" t="s"><v>0</v></c>')})
book("cell-twice.xlsx", {"xl/worksheets/sheet1.xml": SHEET.replace(
    '<c r="B1"', '<c r="A1"')})
book("column-beyond.xlsx", {"xl/worksheets/sheet1.xml": SHEET.replace(
    '<c r="A1"><v>42</v></c><c r="B1"', '<c r="XFD1"><v>42</v></c><c')})
# 80,000 sheet entries once took 10 s (a pairwise name check).
many = "".join('<sheet name="S%d" sheetId="%d" r:id="rId1"/>' % (i, i + 1) for i in range(80000))
book("sheets-one-part.xlsx", {"xl/workbook.xml": WORKBOOK.replace(
    '<sheet name="Data" sheetId="1" r:id="rId1"/>', many)})
book("sheets-same-name.xlsx", {"xl/workbook.xml": WORKBOOK.replace(
    '<sheet name="Data" sheetId="1" r:id="rId1"/>',
    '<sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="DATA" sheetId="2" r:id="rId2"/>')})

import warnings
with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # the duplicate name is the point
    path = book("entry-twice.xlsx", {})
    with zipfile.ZipFile(path, "a") as z:
        z.writestr("xl/worksheets/sheet1.xml", SHEET)
