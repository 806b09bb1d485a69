#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
    // What the user asked from (a view's control), when a person asked: the dialog opens
    // above its window, with the keyboard, and gives the keyboard back there. The history
    // only passes it on; the views' dialog knows what it is.
    QPointer<QObject> requester;
};

class ClipboardFolderDialog;

// Makes the dialogs the history asks with (tests make their own).
using ClipboardFolderDialogFactory =
    std::function<std::unique_ptr<ClipboardFolderDialog>(const ClipboardFolderDialogOptions& options)>;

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

    // The desktop's folder dialog, from the factory the program installs at start (the
    // dialog is a view; the history only asks). None while no factory is installed.
    static std::unique_ptr<ClipboardFolderDialog> makeStandard(const ClipboardFolderDialogOptions& options);
    static void setStandardFactory(ClipboardFolderDialogFactory factory);

Q_SIGNALS:
    // The chosen folder, or none when the dialog was cancelled.
    void finished(const std::optional<QString>& folder);
};

} // namespace kelmar
