/*
 * Exports a Project to a folder as project.json plus three CSV tables, and imports such a folder
 * back with every field checked. Writing goes through TableFile, which buffers whole rows and
 * hands each MiB to a safe save. Reading goes through CsvReader, which yields one record at a time
 * and turns every fault into a ProjectError naming the file, line and column. Import must read
 * experiments.csv first: it fixes the experiments, their sizes and the key index that rows of
 * energies.csv and velocity.csv are matched against. Each of those two tables must then give every
 * band or cell exactly once.
 */
#include "servers/host/CsvExchange.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "platform/core/CFile.h"
#include "platform/core/SafeSave.h"
#include "servers/host/JsonInput.h"
#include "servers/host/uff/InputFile.h"

namespace vibrix {

namespace {

namespace fs = std::filesystem;

// The limit on one record, continuation lines of quoted fields included. It is also the line limit
// passed to InputFile::ReadLine.
constexpr std::size_t kRecordLimit = 1u << 20;
// The limit on all transfer values together, 2^26 = 67,108,864. It is checked while
// experiments.csv is read, before any array is sized.
constexpr std::uint64_t kMaxTransferValues = std::uint64_t(1) << 26;

// On import the header line must equal these texts after its fields are joined with commas.
const char* const kExperimentsHeader = "excited,response,number,R,Q";
const char* const kEnergiesHeader =
    "excited,response,number,band_hz,excited_energy,response_energy,energy_ratio";
const char* const kVelocityHeader = "excited,response,number,band_hz,row,column,value";

// ---- writing --------------------------------------------------------------

void Field(std::string& out, const std::string& text) {
    // Quotes a field that holds a comma, a quote or a line break, or that has a leading or
    // trailing space; inner quotes are doubled. So a"b becomes "a""b", while Floor stays bare.
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// std::to_chars without a format writes the shortest text that reads back to the same double,
// which the band lookup on import relies on.
void Number(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void Number(std::string& out, long long v) {
    // 24 bytes hold any long long with its sign.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

/// Writes a file in pieces through the safe save, so that a large table
/// never has to be held whole.
class TableFile {
public:
    // All writing happens inside the constructor. The safe save hands a CFile to the lambda, which
    // writes the header, lets `rows` add text, then flushes the rest. A ProjectError passes on
    // unchanged; any other std::exception becomes a ProjectError naming the path.
    TableFile(const std::string& path, const char* header,
              const std::function<void(TableFile&)>& rows)
        : m_rows(rows) {
        try {
            AfxSaveFileSafely(CString(path.c_str()), [&](CFile& file) {
                // m_file is only valid inside this callback, and every Flush runs within it.
                m_file = &file;
                m_text = header;
                m_text += '\n';
                m_rows(*this);
                Flush(true);
            });
        } catch (const ProjectError&) {
            throw;
        } catch (const std::exception& e) {
            throw ProjectError("cannot save " + path + ": " + e.what());
        }
    }
    // Rows append to this buffer directly and must close each row with EndRow.
    std::string& Text() { return m_text; }
    void EndRow() {
        m_text += '\n';
        Flush(false);
    }

private:
    void Flush(bool all) {
        // Writes only once 1 MiB or more is buffered, or at the end. Flushes happen only after a
        // row ends, so no row is split across writes.
        if (!all && m_text.size() < (1u << 20))
            return;
        m_file->Write(m_text.data(), UINT(m_text.size()));
        m_text.clear();
    }

    // A reference to the caller's function. It is used only while the constructor runs.
    const std::function<void(TableFile&)>& m_rows;
    CFile* m_file = nullptr;
    std::string m_text;
};

/// Writes the table file at `path` safely: its header line, then the rows
/// `rows` adds. Throws ProjectError when it cannot be saved.
void WriteTable(const std::string& path, const char* header,
                const std::function<void(TableFile&)>& rows) {
    const TableFile table(path, header, rows); // the whole file is written while it is made
}

// Writes the key fields excited,response,number that start each row of every table. The subsystem
// names are looked up by the experiment's indices.
void Key(std::string& out, const Project& p, const Experiment& x) {
    Field(out, p.subsystems[std::size_t(x.excited)].name);
    out += ',';
    Field(out, p.subsystems[std::size_t(x.response)].name);
    out += ',';
    Number(out, (long long)x.number);
}

// ---- reading --------------------------------------------------------------

/// One CSV file read record by record (RFC 4180: fields in double quotes may
/// hold commas, quotes written twice and line breaks).
class CsvReader {
public:
    // Open turns an InputError into a ProjectError, so readers see only ProjectError.
    CsvReader(const std::string& path) : m_file(Open(path)), m_path(path) {}

    // `column` is 0-based and printed 1-based. The line is that of the record's first line.
    [[noreturn]] void Fail(std::size_t column, const std::string& what) const {
        throw ProjectError(m_path + ": line " + std::to_string(m_recordLine) + ", column " +
                           std::to_string(column + 1) + ": " + what);
    }

    // The fields are joined unquoted, so a header with quoted names still matches.
    void Header(const char* expected) {
        if (!Next())
            throw ProjectError(m_path + ": empty; the first line must be " + expected);
        std::string joined;
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            joined += (i ? "," : "") + m_fields[i];
        if (joined != expected)
            throw ProjectError(m_path + ": line 1: the header must be " + std::string(expected));
    }

    bool Next() {
        m_fields.clear();
        std::string line;
        if (!ReadLine(line))
            return false;
        // Taken before any continuation line is read, so errors point at the record's first line.
        m_recordLine = m_file->LineNumber();
        // These three leading bytes are dropped from the first line only, so that the header
        // compares equal.
        if (m_recordLine == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        std::string field;
        std::size_t i = 0;
        bool quoted = false, wasQuoted = false;
        // Counts the whole record across continuation lines, one byte per joining newline, against
        // kRecordLimit.
        std::size_t total = line.size();
        for (;;) {
            if (i == line.size()) {
                if (!quoted)
                    break;
                // A line break inside quotes belongs to the field.
                if (!ReadLine(line))
                    Fail(m_fields.size(), "the file ends inside a quoted field");
                total += line.size() + 1;
                if (total > kRecordLimit)
                    Fail(m_fields.size(), "a record longer than 1 MiB");
                field += '\n';
                i = 0;
                continue;
            }
            const char c = line[i++];
            if (quoted) {
                if (c == '"') {
                    // A doubled quote inside quotes stands for one quote.
                    if (i < line.size() && line[i] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        // The quote closes the field; anything after it other than a comma or the
                        // line end fails below.
                        quoted = false;
                    }
                } else {
                    field += c;
                }
            } else if (c == ',') {
                // A comma ends the field; wasQuoted resets so the next field may open a quote.
                m_fields.push_back(std::move(field));
                field.clear();
                wasQuoted = false;
            } else if (c == '"' && field.empty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (wasQuoted) {
                Fail(m_fields.size(), "text after a closing quote");
            } else {
                field += c;
            }
        }
        // The last field is pushed even when empty, so "a," gives two fields and an empty line
        // gives one empty field.
        m_fields.push_back(std::move(field));
        return true;
    }

    std::size_t Size() const { return m_fields.size(); }
    const std::string& operator[](std::size_t i) const { return m_fields[i]; }
    // Points at the first missing or extra field: 4 fields where 5 are expected report column 5.
    void Expect(std::size_t count) const {
        if (m_fields.size() != count)
            Fail(std::min(m_fields.size(), count),
                 std::to_string(m_fields.size()) + " fields, expected " + std::to_string(count));
    }
    // The whole field must be a base-10 integer in [lo, hi]. "12 " fails because parsing stops
    // before the space, and "+3" fails because from_chars takes no plus sign.
    long long Integer(std::size_t i, long long lo, long long hi) const {
        long long v = 0;
        const std::string& t = m_fields[i];
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || v < lo || v > hi)
            Fail(i, "expected a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not \"" + Shown(t) + "\"");
        return v;
    }
    // The whole field must parse as a double. from_chars also accepts inf and nan, which isfinite
    // then rejects.
    double Real(std::size_t i) const {
        double v = 0;
        const std::string& t = m_fields[i];
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
            Fail(i, "expected a finite number, not \"" + Shown(t) + "\"");
        return v;
    }
    // Shows at most 40 characters of a field in messages and writes control characters as \xNN, so
    // a tab becomes \x09.
    static std::string Shown(const std::string& t) {
        std::string out;
        for (char c : t.substr(0, 40)) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
                out += hex;
            } else {
                out += c;
            }
        }
        return out;
    }

private:
    static std::unique_ptr<InputFile> Open(const std::string& path) {
        try {
            return std::make_unique<InputFile>(path);
        } catch (const InputError& e) {
            throw ProjectError(e.what());
        }
    }
    // Lines over kRecordLimit and read faults from InputFile come back as ProjectError.
    bool ReadLine(std::string& line) {
        try {
            return m_file->ReadLine(line, kRecordLimit);
        } catch (const InputError& e) {
            throw ProjectError(e.what());
        }
    }

    std::unique_ptr<InputFile> m_file;
    std::string m_path;
    std::vector<std::string> m_fields;
    // The line of the current record's start; 0 until the first record is read.
    long m_recordLine = 0;
};

std::string ShortNumber(double v) {
    std::string out;
    Number(out, v);
    return out;
}

std::string Join(const std::string& folder, const char* name) {
    return (fs::path(folder) / name).string();
}

} // namespace

void ExportCsv(const Project& p, const std::string& folder) {
    // An existing folder is used as it is, and a missing one is made, one level only. Any other
    // stat or mkdir failure reports errno.
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw ProjectError(folder + ": not a folder");
    } else if (errno != ENOENT || ::mkdir(folder.c_str(), 0777) != 0) {
        throw ProjectError(folder + ": cannot make the folder: " + std::strerror(errno));
    }
    // project.json holds everything but the experiments, which go into the three tables.
    const std::string json = WriteProjectWithoutExperiments(p);
    try {
        AfxSaveBytesSafely(CString(Join(folder, "project.json").c_str()), json.data(), json.size());
    } catch (const std::exception& e) {
        throw ProjectError("cannot save " + Join(folder, "project.json") + ": " + e.what());
    }
    const std::vector<double> centres = p.BandCentres();
    WriteTable(Join(folder, "experiments.csv"), kExperimentsHeader, [&](TableFile& t) {
        for (const Experiment& x : p.experiments) {
            Key(t.Text(), p, x);
            t.Text() += ',';
            Number(t.Text(), (long long)x.pointsExcited);
            t.Text() += ',';
            Number(t.Text(), (long long)x.pointsResponse);
            t.EndRow();
        }
    });
    // One line per experiment and band, in band order, with the band centre and the three energy
    // values.
    WriteTable(Join(folder, "energies.csv"), kEnergiesHeader, [&](TableFile& t) {
        for (const Experiment& x : p.experiments)
            for (std::size_t b = 0; b < centres.size(); ++b) {
                Key(t.Text(), p, x);
                for (double v :
                     {centres[b], x.energyExcited[b], x.energyResponse[b], x.energyRatio[b]}) {
                    t.Text() += ',';
                    Number(t.Text(), v);
                }
                t.EndRow();
            }
    });
    // One line per matrix cell, with the band centre, the 1-based row and column, and the value.
    // The key text is built once per experiment and copied into each of its rows.
    WriteTable(Join(folder, "velocity.csv"), kVelocityHeader, [&](TableFile& t) {
        std::string key;
        for (const Experiment& x : p.experiments) {
            key.clear();
            Key(key, p, x);
            for (std::size_t b = 0; b < centres.size(); ++b)
                for (std::size_t r = 0; r < x.velocity[b].size(); ++r)
                    for (std::size_t c = 0; c < x.velocity[b][r].size(); ++c) {
                        std::string& s = t.Text();
                        s += key;
                        s += ',';
                        Number(s, centres[b]);
                        s += ',';
                        Number(s, (long long)r + 1);
                        s += ',';
                        Number(s, (long long)c + 1);
                        s += ',';
                        Number(s, x.velocity[b][r][c]);
                        t.EndRow();
                    }
        }
    });
}

Project ImportCsv(const std::string& folder) {
    Project p = ReadProjectWithoutExperiments(ReadJsonFile(Join(folder, "project.json")),
                                              Join(folder, "project.json") + ":");
    const std::vector<double> centres = p.BandCentres();
    const std::size_t nb = centres.size();
    // Band centres are found by exact equality. Export writes them in shortest round-trip form, so
    // they read back to the same double.
    std::unordered_map<double, std::size_t> bandOf;
    for (std::size_t b = 0; b < nb; ++b)
        bandOf.emplace(centres[b], b);

    // Maps (excited, response, number) to the experiment's position. It is filled from
    // experiments.csv and places the rows of the other two tables.
    std::map<std::tuple<int, int, int>, std::size_t> index;
    // Resolves the first two fields to subsystem indices and the third to a number from 1 to
    // 1,000,000, failing at the column at fault.
    auto key = [&](const CsvReader& in) {
        int s[2];
        for (int k = 0; k < 2; ++k) {
            s[k] = p.IndexOf(in[std::size_t(k)]);
            if (s[k] < 0)
                in.Fail(std::size_t(k),
                        "unknown subsystem \"" + CsvReader::Shown(in[std::size_t(k)]) + "\"");
        }
        return std::tuple<int, int, int>(s[0], s[1], int(in.Integer(2, 1, 1000000)));
    };

    {
        CsvReader in(Join(folder, "experiments.csv"));
        in.Header(kExperimentsHeader);
        std::uint64_t values = 0;
        while (in.Next()) {
            in.Expect(5);
            const auto k = key(in);
            Experiment x;
            std::tie(x.excited, x.response, x.number) = k;
            // Column index 1 is the response field, reported as column 2.
            if (x.excited == x.response)
                in.Fail(1, "excited and response must differ");
            x.pointsExcited = int(in.Integer(3, 1, 100000));
            x.pointsResponse = int(in.Integer(4, 1, 100000));
            // Adds pointsExcited * (pointsExcited + pointsResponse) cells per band times nb bands,
            // the size the velocity arrays will get. For example, 10 and 5 points over 20 bands
            // add 10*15*20 = 3000.
            values += std::uint64_t(x.pointsExcited) *
                      std::uint64_t(x.pointsExcited + x.pointsResponse) * nb;
            if (values > kMaxTransferValues)
                in.Fail(3, "more than " + std::to_string(kMaxTransferValues) +
                               " transfer values in all");
            // A duplicate key fails at the first field, and nothing of it is kept.
            if (!index.emplace(k, p.experiments.size()).second)
                in.Fail(0, "the experiment is given twice");
            p.experiments.push_back(std::move(x));
        }
    }
    // Arrays are sized only after the whole list has been read and the total checked.
    for (Experiment& x : p.experiments) {
        x.energyExcited.assign(nb, 0.0);
        x.energyResponse.assign(nb, 0.0);
        x.energyRatio.assign(nb, 0.0);
        x.velocity.assign(
            nb, std::vector<std::vector<double>>(
                    std::size_t(x.pointsExcited),
                    std::vector<double>(std::size_t(x.pointsExcited + x.pointsResponse))));
    }
    auto find = [&](const CsvReader& in) -> std::size_t {
        const auto it = index.find(key(in));
        if (it == index.end())
            in.Fail(0, "an experiment that experiments.csv does not list");
        return it->second;
    };
    // Parses the band_hz field and maps it to the band's position; a value that is no centre fails
    // there.
    auto band = [&](const CsvReader& in) {
        const auto it = bandOf.find(in.Real(3));
        if (it == bandOf.end())
            in.Fail(3, "\"" + CsvReader::Shown(in[3]) + "\" is not a band centre of the project");
        return it->second;
    };
    auto describe = [&](const Experiment& x) {
        return p.subsystems[std::size_t(x.excited)].name + " -> " +
               p.subsystems[std::size_t(x.response)].name + ", " + std::to_string(x.number);
    };

    {
        const std::string path = Join(folder, "energies.csv");
        CsvReader in(path);
        in.Header(kEnergiesHeader);
        // Marks each band given per experiment, so duplicates and gaps can be reported.
        std::vector<std::vector<bool>> given(p.experiments.size(), std::vector<bool>(nb));
        while (in.Next()) {
            in.Expect(7);
            const std::size_t e = find(in);
            const std::size_t b = band(in);
            if (given[e][b])
                in.Fail(3, "the band is given twice for this experiment");
            given[e][b] = true;
            Experiment& x = p.experiments[e];
            x.energyExcited[b] = in.Real(4);
            x.energyResponse[b] = in.Real(5);
            x.energyRatio[b] = in.Real(6);
            // The values are stored before they are checked; a failure throws, so a stored bad
            // value is never returned.
            if (!(x.energyExcited[b] > 0))
                in.Fail(4, "expected a value above 0");
            if (x.energyResponse[b] < 0)
                in.Fail(5, "expected a value of 0 or more");
            if (x.energyRatio[b] < 0)
                in.Fail(6, "expected a value of 0 or more");
        }
        // After the whole file, the first band left unset, in experiment then band order, is
        // reported.
        for (std::size_t e = 0; e < given.size(); ++e)
            for (std::size_t b = 0; b < nb; ++b)
                if (!given[e][b])
                    throw ProjectError(path + ": no line for the band " + ShortNumber(centres[b]) +
                                       " Hz of experiment " + describe(p.experiments[e]));
    }
    {
        const std::string path = Join(folder, "velocity.csv");
        CsvReader in(path);
        in.Header(kVelocityHeader);
        std::vector<std::vector<bool>> given(p.experiments.size());
        for (std::size_t e = 0; e < p.experiments.size(); ++e) {
            const Experiment& x = p.experiments[e];
            // One flag per cell over all bands, laid out like the flat index below.
            given[e].assign(nb * std::size_t(x.pointsExcited) *
                                std::size_t(x.pointsExcited + x.pointsResponse),
                            false);
        }
        while (in.Next()) {
            in.Expect(7);
            const std::size_t e = find(in);
            const std::size_t b = band(in);
            Experiment& x = p.experiments[e];
            const std::size_t cols = std::size_t(x.pointsExcited) + std::size_t(x.pointsResponse);
            // The row must lie in 1..pointsExcited and the column in
            // 1..pointsExcited+pointsResponse, both checked per experiment.
            const std::size_t r = std::size_t(in.Integer(4, 1, x.pointsExcited)) - 1;
            const std::size_t c = std::size_t(in.Integer(5, 1, (long long)cols)) - 1;
            // The flat index over band, row and column. With 10 rows and 15 columns, band 2, row
            // 3, column 4 (all 0-based) gives (2*10+3)*15+4 = 349.
            const std::size_t cell = (b * std::size_t(x.pointsExcited) + r) * cols + c;
            if (given[e][cell])
                in.Fail(4, "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                               " of this band is given twice");
            given[e][cell] = true;
            x.velocity[b][r][c] = in.Real(6);
        }
        for (std::size_t e = 0; e < given.size(); ++e) {
            const Experiment& x = p.experiments[e];
            const std::size_t cols = std::size_t(x.pointsExcited) + std::size_t(x.pointsResponse);
            for (std::size_t cell = 0; cell < given[e].size(); ++cell)
                if (!given[e][cell]) {
                    // Inverts the flat index. With 10 rows and 15 columns, cell 349 gives band
                    // 349/150 = 2, row 349/15 % 10 = 3 and column 349 % 15 = 4.
                    const std::size_t b = cell / (cols * std::size_t(x.pointsExcited));
                    const std::size_t r = cell / cols % std::size_t(x.pointsExcited);
                    throw ProjectError(path + ": no line for row " + std::to_string(r + 1) +
                                       ", column " + std::to_string(cell % cols + 1) +
                                       " of the band " + ShortNumber(centres[b]) +
                                       " Hz of experiment " + describe(x));
                }
        }
    }
    // Reached only when every table was complete and free of duplicates.
    return p;
}

} // namespace vibrix
