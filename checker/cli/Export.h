#pragma once
#include "checker_cli/checker_cli_export.h"
