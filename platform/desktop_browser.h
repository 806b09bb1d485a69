#pragma once

#include <QUrl>

#include <functional>

namespace kelmar::DesktopBrowser {

// Opens a web page in the desktop's browser through xdg-open, and hears when that fails:
// xdg-open ends with an error when no browser is set up or the browser could not be
// started, which may take a while on a busy desktop, while one that opens a browser ends
// with success or keeps running (then it runs on by itself, never ended by this program).
// `failed` is called once, on this thread, whenever xdg-open ends in an error or could
// not be run. Without xdg-open, Qt's own ways are tried; false when none could start.
bool open(const QUrl& url, std::function<void()> failed);

} // namespace kelmar::DesktopBrowser
