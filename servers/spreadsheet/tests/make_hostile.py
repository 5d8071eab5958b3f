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
