// The main window's second map dialog. The main window keeps it as a member but never makes its window: the route
// map the user sees is the map window. What reaches it changes nothing visible.
#pragma once

#include <array>

class CMapDlg {
public:
    // Counts the clearing and forgets the dialog's placement; its page would clear the route once loaded, and no
    // page is ever loaded.
    void ClearPaths();

    int clearCount = 0;
    std::array<int, 2> positionOffsets{};
    std::array<int, 2> barValues{};
    bool floating = false;
};
