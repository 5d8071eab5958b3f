/*
 * Keeps per-user settings as named sections of string entries, read from an INI file whose path is
 * built from the process-wide registry key and the application name, and written back in the same
 * syntax. The constructor parses the file once into m_sections, and the getters and writers work
 * only on that map. Nothing reaches the disk until Save, which escapes names and values, puts
 * General first, creates missing folders and hands the text to AfxSaveBytesSafely.
 * AfxSetRegistryKey must run before a CProfile is constructed, or that profile gets no path.
 */
#include "platform/core/Profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/SafeSave.h"

namespace {

// A function-local static, so it is initialised on first use, even from another static's
// constructor. It stays empty until AfxSetRegistryKey is called.
CString& RegistryKey() {
    static CString key;
    return key;
}

const char kGeneral[] = "General";

// QSettings escapes names so that '[', ']', '=', blanks and the like survive
// the INI syntax: %XX for ASCII that needs it, %UXXXX for others. Only the
// ASCII escapes arise for the names this program uses; %U is read back too.
std::string EscapeName(const std::string& name) {
    std::string out;
    // Bytes 0x80 and above pass unescaped, so UTF-8 names stay raw. Other bytes become %XX in
    // upper-case hex, e.g. "my key[1]" gives "my%20key%5B1%5D".
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-' || c == '.' || c == '/' || c >= 0x80;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the terminating NUL.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only %UXXXX reaches here with more than a byte, so the code point is at most 0xFFFF and three
// bytes cover it; e.g. 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string UnescapeName(const std::string& name) {
    std::string out;
    std::size_t i = 0;
    // Reads `digits` hex digits starting at `at`. It is false when the name ends first or a digit
    // is not hex, so a stray '%' is copied literally.
    auto hexAt = [&name](std::size_t at, int digits, unsigned& value) {
        if (at + digits > name.size())
            return false;
        value = 0;
        for (int k = 0; k < digits; ++k) {
            int h = HexValue(name[at + k]);
            if (h < 0)
                return false;
            value = value * 16 + unsigned(h);
        }
        return true;
    };
    while (i < name.size()) {
        unsigned value = 0;
        // "%U00E9" yields é in UTF-8, "%41" yields 'A', and "%zz" stays as written.
        if (name[i] == '%' && i + 1 < name.size() && name[i + 1] == 'U' && hexAt(i + 2, 4, value)) {
            AppendUtf8(out, value);
            i += 6;
        } else if (name[i] == '%' && hexAt(i + 1, 2, value)) {
            out += static_cast<char>(value);
            i += 3;
        } else {
            out += name[i++];
        }
    }
    return out;
}

// Values: QSettings quotes a value with leading or trailing blanks or
// special characters and uses C-like backslash escapes inside.
std::string EscapeValue(const std::string& value) {
    // Only a non-empty value with a blank at either end, or with one of ; , = " inside, is quoted,
    // e.g. a;b becomes "a;b". The backslash escapes apply whether the value is quoted or not.
    bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ' ||
                                    value.find_first_of(";,=\"") != std::string::npos);
    std::string out;
    if (quote)
        out += '"';
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    if (quote)
        out += '"';
    return out;
}

std::string UnescapeValue(const std::string& raw) {
    std::string out;
    bool inQuotes = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        // Escapes are decoded inside or outside quotes, and any other escaped character stands for
        // itself. A backslash as the last character is kept as is.
        if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[++i];
            switch (n) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                out += n;
            }
            continue;
        }
        if (!inQuotes && (c == ';'))
            break; // a comment starts outside quotes
        out += c;
    }
    // Unquoted values lose surrounding blanks, as QSettings reads them.
    if (raw.find('"') == std::string::npos) {
        std::size_t b = out.find_first_not_of(" \t");
        std::size_t e = out.find_last_not_of(" \t");
        // An all-blank unquoted value becomes empty. E.g. `  x ; note` gives x, while `" x "`
        // keeps its blanks.
        out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    }
    return out;
}

std::string Trim(const std::string& s) {
    // '\r' is trimmed too, so files with CRLF line endings parse the same.
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

CString SectionName(const char* section) {
    // A null or empty section means General, the group the constructor files entries under before
    // any header.
    return (section == nullptr || *section == '\0') ? CString(kGeneral) : CString(section);
}

bool MakeDirectories(const std::string& path) {
    // Creates each prefix in turn with mode 0700, accepting ones that already exist and skipping
    // empty parts from doubled slashes. E.g. /home/u/.config/K makes /home, /home/u,
    // /home/u/.config and then the full path.
    std::string partial;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/')
        partial = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty())
            continue;
        partial += part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        partial += '/';
    }
    return true;
}

} // namespace

void AfxSetRegistryKey(const CString& key) {
    RegistryKey() = key;
}
const CString& AfxGetRegistryKey() {
    return RegistryKey();
}

CProfile::CProfile(const CString& application) {
    // Here m_path stays empty: the store is empty, HasRegistryKey is false and Save returns FALSE.
    if (RegistryKey().IsEmpty() || application.IsEmpty())
        return;
    std::string base;
    // XDG_CONFIG_HOME counts only when it is an absolute path; with neither it nor HOME the store
    // has no path.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return;
    }
    m_path = CString(base + "/" + RegistryKey().str() + "/" + application.str() + ".conf");

    // A file that cannot be opened yields no lines and so an empty store.
    std::ifstream in(m_path.str());
    std::string line;
    CString section = kGeneral;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            section = CString(UnescapeName(t.substr(1, t.size() - 2)));
            continue;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        // The split is at the first '=', so a value may contain '='. A repeated key keeps the last
        // value read.
        CString key(UnescapeName(Trim(t.substr(0, eq))));
        m_sections[section][key] = CString(UnescapeValue(t.substr(eq + 1)));
    }
}

BOOL CProfile::Lookup(const char* section, const char* entry, CString& value) const {
    auto s = m_sections.find(SectionName(section));
    if (s == m_sections.end())
        return FALSE;
    auto e = s->second.find(CString(entry));
    if (e == s->second.end())
        return FALSE;
    value = e->second;
    return TRUE;
}

CString CProfile::GetString(const char* section, const char* entry,
                            const char* defaultValue) const {
    CString value;
    return Lookup(section, entry, value) ? value : CString(defaultValue);
}

int CProfile::GetInt(const char* section, const char* entry, int defaultValue) const {
    CString value;
    if (!Lookup(section, entry, value))
        return defaultValue;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(value.GetString(), &end, 10);
    // strtol stops at the first non-digit, so "12abc" gives 12 while "abc" gives the default. A
    // value outside the int range also gives the default.
    if (end == value.GetString() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return defaultValue;
    return static_cast<int>(v);
}

void CProfile::WriteString(const char* section, const char* entry, const CString& value) {
    m_sections[SectionName(section)][CString(entry)] = value;
}

void CProfile::WriteInt(const char* section, const char* entry, int value) {
    CString text;
    text.Format("%d", value);
    WriteString(section, entry, text);
}

void CProfile::RemoveEntry(const char* section, const char* entry) {
    auto s = m_sections.find(SectionName(section));
    // A missing section is ignored. A section emptied here stays in the map, but Save writes no
    // header for it.
    if (s != m_sections.end())
        s->second.erase(CString(entry));
}

BOOL CProfile::Save() const {
    if (m_path.IsEmpty())
        return FALSE;
    std::string path = m_path.str();
    // m_path is always built with a '/' before the file name, so this is the file's folder.
    std::string dir = path.substr(0, path.rfind('/'));
    if (!MakeDirectories(dir))
        return FALSE;

    std::string text;
    // QSettings writes "General" first.
    auto writeSection = [&text](const CString& name, const std::map<CString, CString>& entries) {
        // Empty sections are skipped, and a blank line goes before each section after the first.
        if (entries.empty())
            return;
        if (!text.empty())
            text += '\n';
        text += '[' + EscapeName(name.str()) + "]\n";
        for (const auto& [key, value] : entries)
            text += EscapeName(key.str()) + '=' + EscapeValue(value.str()) + '\n';
    };
    if (auto g = m_sections.find(CString(kGeneral)); g != m_sections.end())
        writeSection(g->first, g->second);
    // The remaining sections follow in the map's key order.
    for (const auto& [name, entries] : m_sections)
        if (name != kGeneral)
            writeSection(name, entries);

    try {
        AfxSaveBytesSafely(m_path, text.data(), text.size());
    } catch (const CFileException&) {
        return FALSE;
    }
    return TRUE;
}
