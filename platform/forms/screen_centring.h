// Placing a window in the middle of the primary screen.
#pragma once

namespace forms {

struct Size {
    int width;
    int height;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
    int x;
    int y;
    friend bool operator==(const Point&, const Point&) = default;
};

// Left = (screen width - window width) / 2, Top likewise, integer division
// truncating toward zero. `outer` is the window's size including its frame.
Point CentredPosition(Size screen, Size outer);

// The primary screen's size in pixels (the backend's).
Size PrimaryScreenSize();

}  // namespace forms
