#pragma once
// A temporary file of the tool's that is removed unless it was renamed into
// place: what the tool writes goes to one first, so that a failure never
// leaves a half-written target.
#include <unistd.h>

#include <string>
#include <utility>

class CToolTempFile {
public:
    explicit CToolTempFile(std::string path) : m_path(std::move(path)) {}
    ~CToolTempFile() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    CToolTempFile(const CToolTempFile&) = delete;
    CToolTempFile& operator=(const CToolTempFile&) = delete;

    const std::string& Path() const { return m_path; }
    /// Keeps the file: call once it has been renamed into place.
    void Release() { m_path.clear(); }

private:
    std::string m_path;
};
