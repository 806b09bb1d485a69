#pragma once

#include "history/clipboard_folder_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QFileDialog;

namespace kelmar {

// The folder dialog of the desktop session: Qt's own file dialog, so that the line of
// explanation can be shown above the folder list. Asked from a control, it belongs to that
// control's window: it opens above it (a tray panel's too) with the keyboard.
class ClipboardFileFolderDialog final : public ClipboardFolderDialog {
    Q_OBJECT

public:
    explicit ClipboardFileFolderDialog(const ClipboardFolderDialogOptions& options, QObject* parent = nullptr);
    ~ClipboardFileFolderDialog() override;

    static std::unique_ptr<ClipboardFolderDialog> make(const ClipboardFolderDialogOptions& options);

    void open() override;
    void bringToFront() override;
    std::optional<QString> run() override;

private:
    std::optional<QString> chosenFolder() const;

    // Owned here; a window it belongs to may delete it first.
    QPointer<QFileDialog> dialog_;
};

} // namespace kelmar
