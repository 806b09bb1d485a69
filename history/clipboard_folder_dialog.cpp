/*
 * Keeps one process-wide dialog factory that the program installs and makeStandard calls for each
 * new dialog.
 */
#include "history/clipboard_folder_dialog.h"

#include <utility>

namespace kelmar {

namespace {

ClipboardFolderDialogFactory& standardFactory()
{
    // Built on first use, so it exists before any caller sets or reads it.
    static ClipboardFolderDialogFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<ClipboardFolderDialog> ClipboardFolderDialog::makeStandard(const ClipboardFolderDialogOptions& options)
{
    const ClipboardFolderDialogFactory& factory = standardFactory();
    // An empty factory gives null, which callers must handle.
    return factory ? factory(options) : nullptr;
}

void ClipboardFolderDialog::setStandardFactory(ClipboardFolderDialogFactory factory)
{
    standardFactory() = std::move(factory);
}

} // namespace kelmar

#include "moc_clipboard_folder_dialog.cpp"
