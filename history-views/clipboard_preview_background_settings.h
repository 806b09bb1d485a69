#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kelmar {

// The backdrop chooser card of a tray panel: four backdrop modes and, for the solid
// mode, five colour swatches and a custom colour field. Every choice is stored at once
// under the panel's two preferences; "Done" only closes the card.
class ClipboardPreviewBackgroundSettings final : public QWidget {
    Q_OBJECT

public:
    struct Option {
        QString mode;
        QString title;
        QString symbol;
        QString subtitle;
    };
    // The four options, in display order.
    static const std::vector<Option>& options();
    // The solid colours offered.
    static const QStringList& presetColors();

    // `preference` is "history" or "preview": the keys are "clipboard.<preference>.backgroundMode"
    // and "clipboard.<preference>.backgroundColor". The title is an English interface text.
    ClipboardPreviewBackgroundSettings(const QString& preference, const QString& title, const QString& defaultMode,
                                       QWidget* parent = nullptr);

    QString backgroundMode() const;
    QString backgroundHex() const;
    void setBackgroundMode(const QString& mode);
    void setBackgroundHex(const QString& hex);
    void restoreDefault();

    // The option row of a mode, for tests.
    QWidget* optionRow(const QString& mode) const;
    bool showsColorChoices() const;
    bool showsHint() const;
    QLineEdit* colorField() const { return field_; }

Q_SIGNALS:
    // A stored choice changed.
    void changed();
    void done();

private:
    void refresh();

    QString preference_;
    QString defaultMode_;
    std::vector<std::pair<QString, QWidget*>> rows_;
    QWidget* colorRow_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace kelmar
