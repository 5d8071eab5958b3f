// libFuzzer entry for the workbook reader's XML parts: the first byte picks
// a part of a small valid workbook, the rest replaces it. Any bytes must
// either open or end in SheetError; what opens must save and open again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <zip.h>

#include "servers/spreadsheet/WorkbookIo.h"

namespace {

// The first input byte selects one of these parts by modulo: byte 7 gives 7 % 6 = 1, the shared
// strings. Parts not listed here are never replaced.
const char* const kParts[] = {
    "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",       "xl/styles.xml",
    "xl/workbook.xml",          "xl/_rels/workbook.xml.rels", "docProps/custom.xml",
};

// Baseline workbook with one sheet named Data. A1 holds 42 in the second cell format (a solid
// fill), and B1 holds shared string 0. A custom property carries one chart record. Whichever part
// is replaced, the others stay readable.
std::map<std::string, std::string> ValidParts() {
    return {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml",
         R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" s="1"><v>42</v></c><c r="B1" t="s"><v>0</v></c></row></sheetData></worksheet>)"},
        {"xl/sharedStrings.xml",
         R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>text</t></si></sst>)"},
        {"xl/styles.xml",
         R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fills><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="solid"><fgColor indexed="13"/></patternFill></fill></fills><cellXfs><xf/><xf fillId="1"/></cellXfs></styleSheet>)"},
        {"docProps/custom.xml",
         R"(<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="TrovChart.1"><vt:lpwstr>{"sheet": 0, "macro": "PlotLPTable", "args": [3, 1]}</vt:lpwstr></property></Properties>)"},
    };
}

/// Writes the parts as a zip archive to `path`; false when libzip fails.
bool WriteZip(const std::string& path, const std::map<std::string, std::string>& parts) {
    int error = 0;
    // ZIP_TRUNCATE lets each run overwrite the previous run's archive.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto& [name, text] : parts) {
        // With a last argument of 0, libzip does not free the buffer. The text stays owned by
        // parts, which outlives zip_close.
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The source was not taken over by the archive, so it is freed here. zip_discard drops
            // the unfinished archive.
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    // zip_close is where the archive is written; a nonzero result means no usable file.
    return zip_close(zip) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Empty input has no selector byte.
    if (size == 0)
        return 0;
    // Made once per process and reused by every run. Falls back to /tmp when mkdtemp fails.
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-workbook-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    const std::string input = folder + "/in.xlsx", output = folder + "/out.xlsx";
    auto parts = ValidParts();
    // The remaining size-1 bytes, possibly none, replace the selected part.
    parts[kParts[data[0] % std::size(kParts)]] =
        std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!WriteZip(input, parts))
        return 0;
    std::unique_ptr<sheet::Workbook> book;
    // Only SheetError counts as an accepted rejection. Any other exception escapes to libFuzzer as
    // a finding.
    try {
        book = sheet::OpenXlsx(input);
    } catch (const sheet::SheetError&) {
        return 0;
    }
    // What was read must be written and read again.
    sheet::SaveXlsx(*book, output);
    sheet::OpenXlsx(output);
    return 0;
}
