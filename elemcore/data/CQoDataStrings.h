#pragma once
// Numbers of the string resources of data sets. The texts live in
// elemcore/ElemcoreStrings.cpp; the keywords and child-name formats are
// part of files users keep, so their texts must not change.

/// No loss-factor matrix; %1 is the data set's name.
constexpr unsigned IDS_DATA_NO_ETA_MATRIX = 11601;
/// No modal densities; %1 is the data set's name.
constexpr unsigned IDS_DATA_NO_MODAL_DENSITY = 11602;
/// No coupling/damping loss-factor matrix; %1 is the data set's name.
constexpr unsigned IDS_DATA_NO_CLF_DLF_MATRIX = 11603;
/// Name of a coupling loss factor child; %1 from, %2 to.
constexpr unsigned IDS_DATA_CLF_NAME = 11608;
/// Name of an intrinsic damping loss factor child; %1 the subsystem.
constexpr unsigned IDS_DATA_INTRINSIC_DLF_NAME = 11609;
/// Name of a total damping loss factor child; %1 the subsystem.
constexpr unsigned IDS_DATA_TOTAL_DLF_NAME = 11610;
/// No wave numbers; %1 is the data set's name.
constexpr unsigned IDS_DATA_NO_WAVE_NUMBER = 11613;

/// A text import failed; %1 what was wrong (one of the reasons below), %2 the
/// offending line.
constexpr unsigned IDS_DATA_IMPORT_FAILED = 11631;
constexpr unsigned IDS_DATA_IMPORT_NAME_LINE = 11632;
constexpr unsigned IDS_DATA_IMPORT_DOMAIN = 11633;
constexpr unsigned IDS_DATA_IMPORT_NUMBER = 11634;
constexpr unsigned IDS_DATA_IMPORT_LIMITS = 11635;
constexpr unsigned IDS_DATA_IMPORT_BAND_LINE = 11636;
/// A text import met the end of the file; the whole message.
constexpr unsigned IDS_DATA_IMPORT_END_OF_FILE = 11637;
/// A text export was refused; %1 the data set's name, %2 the reason below.
constexpr unsigned IDS_DATA_EXPORT_FAILED = 11638;
constexpr unsigned IDS_DATA_EXPORT_DOMAIN = 11639;
constexpr unsigned IDS_DATA_EXPORT_NAME = 11640;

/// Domain keywords of the text form: one-third octave, octave, user-defined.
constexpr unsigned IDS_DATA_DOMAIN_THIRD_OCTAVE = 11805;
constexpr unsigned IDS_DATA_DOMAIN_OCTAVE = 11806;
constexpr unsigned IDS_DATA_DOMAIN_USER_DEFINED = 11808;
