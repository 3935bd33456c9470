// The windows the gallery renders, in order, all on one main window started with the demo recording.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

class CMainDlg;

struct GalleryEntry {
    const char* name;  // the file is <name>.png
    // Brings the window into the state to show and returns the widget to render (null: nothing to render).
    std::function<QWidget*(CMainDlg&)> show;
};

const std::vector<GalleryEntry>& GalleryEntries();
// The folder the pictures go to; entries that prepare files for a window keep them there too.
void SetGalleryOutputFolder(const std::filesystem::path& folder);
