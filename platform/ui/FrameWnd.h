#pragma once
#include "platform/Export.h"

/// A point in a window or a table: `x` is the column (horizontal) position,
/// `y` the row (vertical) one.
class CPoint {
public:
    CPoint() = default;
    CPoint(int px, int py) : x(px), y(py) {}
    friend bool operator==(const CPoint&, const CPoint&) = default;

    int x = 0;
    int y = 0;
};

/// A rectangle given by its edges. For cell ranges of a table the edges are
/// inclusive row (`top`, `bottom`) and column (`left`, `right`) positions;
/// for window areas `right` and `bottom` lie just outside, so that
/// Width() and Height() are the extent.
class CRect {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    CRect(const CPoint& topLeft, const CPoint& bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}
    friend bool operator==(const CRect&, const CRect&) = default;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CPoint TopLeft() const { return {left, top}; }
    CPoint BottomRight() const { return {right, bottom}; }
    /// TRUE when the rectangle has no area (Width() or Height() not positive).
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    /// Swaps edges so that left <= right and top <= bottom.
    void NormalizeRect() {
        if (left > right) {
            const int t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            const int t = top;
            top = bottom;
            bottom = t;
        }
    }

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// A window of the user interface, known to code without windows only as an
/// opaque handle: the owner of a progress display or a dialog. The window
/// layer defines it; code below it never looks inside, and null means "no
/// owner".
class CWnd;

/// A frame window that shows one object. Objects that can be shown keep a
/// non-owning pointer to the frame that currently shows them and ask it to
/// close when they are destroyed; the window implementations derive from
/// this class. It holds no window of its own, so code without windows can
/// name it.
class PLATFORM_API CFrameWnd {
public:
    virtual ~CFrameWnd();

    /// Asks the window to close, synchronously: when the call returns the
    /// window no longer uses the object it showed. The object is still
    /// alive during the call. Must not throw.
    virtual void RequestClose() = 0;

protected:
    CFrameWnd() = default;
    CFrameWnd(const CFrameWnd&) = default;
    CFrameWnd& operator=(const CFrameWnd&) = default;
};
