#pragma once
// Numbers of the solvers' string resources. The texts live in
// elemcore/ElemcoreStrings.cpp.

/// Title of the progress display of a band-by-band solve.
constexpr unsigned IDS_SOLVER_PROGRESS_TITLE = 11401;
