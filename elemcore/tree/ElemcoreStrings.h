#pragma once
// Numbers of elemcore's string resources. The texts live in elemcore/ElemcoreStrings.cpp.

/// Load failure of an element; %1 is the element's name.
constexpr unsigned IDS_ELEMENT_LOAD_FAILED = 11614;
/// Store failure of an element; %1 is the element's name.
constexpr unsigned IDS_ELEMENT_STORE_FAILED = 11615;
/// One band value of the text export of vector and matrix functions: a tab
/// and the number, in a form that reads back as the same double.
constexpr unsigned IDS_FUNC_EXPORT_VALUE = 11616;
/// A malformed line in the text import of a function; %1 is the function's
/// name, %2 the line.
constexpr unsigned IDS_FUNC_IMPORT_BAD_LINE = 11617;
/// A file failure during the text import of a function; %1 is the function's
/// name, %2 the reason.
constexpr unsigned IDS_FUNC_IMPORT_FILE_ERROR = 11618;
