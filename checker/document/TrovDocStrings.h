#pragma once
// Numbers of the document's string resources. The texts live in
// TrovDocStrings.cpp.

/// The file-open failure of a document; %1 is the file's path.
constexpr unsigned IDS_TROV_DOC_OPEN_FAILED = 61697;
/// The save failure of a document; %1 is the file's path.
constexpr unsigned IDS_TROV_DOC_SAVE_FAILED = 61698;
/// The open failure of a document that is no readable file (missing, a
/// folder, a FIFO); %1 is the file's path. The cause follows on a line of
/// its own.
constexpr unsigned IDS_TROV_DOC_OPEN_NOT_READ = 61699;
