/*
 * Defines the frame base's virtual destructor out of line, in this source file.
 */
#include "platform/ui/FrameWnd.h"

CFrameWnd::~CFrameWnd() = default;
