#pragma once
// Visibility of the spreadsheet client's API (the build hides everything
// else in the shared object).
#define CHECKER_SPREADSHEET_API __attribute__((visibility("default")))
