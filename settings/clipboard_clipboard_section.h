#pragma once

#include "history/clipboard_kind.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kelmar {

class ClipboardCaptureSettings;
class ClipboardModel;
class ClipboardSwitch;
struct ClipboardCustomLimitState;

// The "Clipboard" section: the capture settings, how many copies the history keeps (a
// preset or a custom number from 50 to 5000), the 30-day expiry, whether Clear All spares
// pinned items, and how much disk space the history takes. The model owns every value;
// the storage figures are measured off the GUI thread and refreshed when the history
// changes.
class ClipboardClipboardSection final : public QWidget {
    Q_OBJECT

public:
    ClipboardClipboardSection(ClipboardModel& model, ClipboardCustomLimitState& customLimit, QWidget* parent = nullptr);

    QComboBox* limitPicker() const { return limitPicker_; }
    QWidget* customRow() const { return customRow_; }
    QLineEdit* customField() const { return customField_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* errorLabel() const { return error_; }
    ClipboardSwitch* expirySwitch() const { return expiry_; }
    ClipboardSwitch* keepPinnedSwitch() const { return keepPinned_; }
    // The five storage rows' values, in order (total, text, rich text, images, index).
    QList<QLabel*> storageValues() const { return storageValues_; }
    QList<QLabel*> storageLabels() const { return storageLabels_; }
    // True once the figures of the current history have arrived.
    bool storageMeasured() const { return measured_; }

    // Applies the custom field's text as the limit, or shows the error line.
    void applyCustomLimit();

Q_SIGNALS:
    void storageMeasuredChanged();

private:
    void choosePreset(int index);
    void refresh();
    void measureStorage();

    ClipboardModel& model_;
    ClipboardCustomLimitState& customLimit_;
    ClipboardCaptureSettings* capture_ = nullptr;
    QComboBox* limitPicker_ = nullptr;
    QWidget* customRow_ = nullptr;
    QLineEdit* customField_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* error_ = nullptr;
    ClipboardSwitch* expiry_ = nullptr;
    ClipboardSwitch* keepPinned_ = nullptr;
    QList<QLabel*> storageLabels_;
    QList<QLabel*> storageValues_;
    std::vector<ClipboardKind> storageRowKinds_; // the kinds with a row of their own, in the rows' order
    QTimer* remeasure_ = nullptr;
    quint64 measurement_ = 0;
    bool measured_ = false;
};

} // namespace kelmar
