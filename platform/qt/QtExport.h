#pragma once
#include "platform_qt/platform_qt_export.h"
