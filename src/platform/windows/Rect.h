#pragma once
// A rectangle in window coordinates: left and top inside, right and bottom just outside.

struct RECT {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

class CRect : public RECT {
public:
    CRect() = default;
    CRect(long l, long t, long r, long b) : RECT{l, t, r, b} {}
    int Width() const { return static_cast<int>(right - left); }
    int Height() const { return static_cast<int>(bottom - top); }
};
