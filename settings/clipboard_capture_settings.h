#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelmar {

class ClipboardModel;
class ClipboardSwitch;

// What the capture loop saves, the order of the history, and the folder whose new
// screenshots are picked up. It keeps nothing of its own: every control reads and writes
// the shared model, which stores the value and acts on it.
class ClipboardCaptureSettings final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardCaptureSettings(ClipboardModel& model, QWidget* parent = nullptr);

    ClipboardSwitch* savesTextSwitch() const { return savesText_; }
    ClipboardSwitch* savesRichTextSwitch() const { return savesRichText_; }
    ClipboardSwitch* savesImagesSwitch() const { return savesImages_; }
    QComboBox* orderPicker() const { return order_; }
    ClipboardSwitch* screenshotsSwitch() const { return screenshots_; }
    ClipboardSwitch* defaultFolderSwitch() const { return defaultFolder_; }
    QLabel* folderKindLabel() const { return folderKind_; }
    QLabel* folderPathLabel() const { return folderPath_; }
    // Says that the folder does not exist (yet); shown only then.
    QLabel* folderMissingLabel() const { return folderMissing_; }
    QPushButton* resetFolderButton() const { return resetFolder_; }

private:
    void refresh();

    ClipboardModel& model_;
    ClipboardSwitch* savesText_ = nullptr;
    ClipboardSwitch* savesRichText_ = nullptr;
    ClipboardSwitch* savesImages_ = nullptr;
    QComboBox* order_ = nullptr;
    ClipboardSwitch* screenshots_ = nullptr;
    ClipboardSwitch* defaultFolder_ = nullptr;
    QLabel* folderKind_ = nullptr;
    QLabel* folderPath_ = nullptr;
    QLabel* folderMissing_ = nullptr;
    QPushButton* resetFolder_ = nullptr;
};

} // namespace kelmar
