#pragma once
#include "checker_shell/checker_shell_export.h"
