#pragma once
// Numbers of the document's string resources. The texts live in
// TrovDocStrings.cpp.

/// The file-open failure of a document; %1 is the file's path.
constexpr unsigned IDS_TROV_DOC_OPEN_FAILED = 61697;
/// The save failure of a document; %1 is the file's path.
constexpr unsigned IDS_TROV_DOC_SAVE_FAILED = 61698;
/// A document file that does not exist; %1 is the file's path.
constexpr unsigned IDS_TROV_DOC_NO_FILE = 61699;
