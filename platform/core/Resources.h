#pragma once
#include "platform/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

/// String resources: each library (and the program) keeps a table of
/// numbered texts and registers it while it loads. A lookup walks the chain:
/// the program's table first, then the libraries' in load order.

struct StringResource {
    UINT id;
    const char* text; ///< UTF-8
};

/// Keeps one table in the chain for the lifetime of its library. The table
/// must outlive the registration (a static array).
class PLATFORM_API CStringTableRegistration {
public:
    CStringTableRegistration(const char* module, const StringResource* table, int count,
                             bool program = false);
    ~CStringTableRegistration();
    CStringTableRegistration(const CStringTableRegistration&) = delete;
    CStringTableRegistration& operator=(const CStringTableRegistration&) = delete;

private:
    const StringResource* m_table;
};

/// The text of resource `id`; FALSE (and `out` emptied) when no table has it.
PLATFORM_API BOOL AfxLoadString(UINT id, CString& out);
