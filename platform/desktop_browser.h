#pragma once

#include <QUrl>

#include <functional>

namespace kelmar::DesktopBrowser {

// Opens a web page in the desktop's browser through xdg-open, and hears when that fails:
// xdg-open ends at once with an error when no browser is set up, while one that opens a
// browser ends with success or keeps running. After a few seconds of running the page
// counts as opened (xdg-open then runs on by itself, never ended by this program).
// `failed` is called once, on this thread, when xdg-open ended in an error first or could
// not be run. Without xdg-open, Qt's own ways are tried; false when none could start.
bool open(const QUrl& url, std::function<void()> failed);

} // namespace kelmar::DesktopBrowser
