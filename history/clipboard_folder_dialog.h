#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;

namespace kelmar {

// What a folder dialog shows.
struct ClipboardFolderDialogOptions final {
    QString title;
    // A line of explanation above the folder list.
    QString message;
    // The text of the accept button; the dialog's own when none.
    std::optional<QString> prompt;
    QString startFolder;
    bool showsHiddenFiles = false;
};

// A dialog in which the user picks one folder (folders only, one at a time).
class ClipboardFolderDialog : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows the dialog without waiting; finished() reports the outcome.
    virtual void open() = 0;
    // Brings the open dialog to the front.
    virtual void bringToFront() = 0;
    // Shows the dialog and waits for the choice; none when cancelled.
    virtual std::optional<QString> run() = 0;

Q_SIGNALS:
    // The chosen folder, or none when the dialog was cancelled.
    void finished(const std::optional<QString>& folder);
};

// Makes the dialogs the history asks with (tests make their own).
using ClipboardFolderDialogFactory =
    std::function<std::unique_ptr<ClipboardFolderDialog>(const ClipboardFolderDialogOptions& options)>;

// The folder dialog of the desktop session: Qt's own file dialog, so that the line of
// explanation can be shown above the folder list.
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

    QFileDialog* dialog_ = nullptr;
};

} // namespace kelmar
