#pragma once

#include "appearance/clipboard_appearance_resolver.h"
#include "history/clipboard_record.h"
#include "platform/settings_registry.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kelmar {

class ClipboardAppearanceModifier;
class ClipboardImagePreview;
class ClipboardModel;
class ClipboardPreviewBackgroundSettings;

// The content of the detail panel beside the tray panel: one history item in full. A
// header with the kind, the pin state, the age and the backdrop button; the whole text
// (selectable, scrolling) or the whole image; the source application and a Copy to
// Clipboard button. A click anywhere in the content area also copies the item back.
// The host makes a new view for every item it shows.
class ClipboardItemDetailView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int viewWidth = 400;
    static constexpr const char* defaultBackgroundMode = Settings::previewBackgroundMode.fallback;

    ClipboardItemDetailView(ClipboardModel& model, const ClipboardRecord& item, int height,
                            std::function<void(bool)> pointerChanged = {}, QWidget* parent = nullptr);
    ~ClipboardItemDetailView() override;

    const ClipboardRecord& item() const { return item_; }
    QString languageCode() const { return languageCode_; }
    QString backgroundMode() const;
    QString backgroundHex() const;

    bool showingBackgroundSettings() const { return showingBackgroundSettings_; }
    void setShowingBackgroundSettings(bool showing);

    // The item's age in the interface language, as of now.
    QString relativeTime() const;
    // The scheme the solid backdrop asks for: light above luminance 0.5, dark otherwise;
    // none in the other modes or for a colour that is not six hexadecimal digits.
    static std::optional<ColorScheme> backgroundColorScheme(const QString& mode, const QString& hex);
    std::optional<ColorScheme> backgroundColorScheme() const;
    // The tint behind the content area: clear in the solid mode, black at 0.12 (image)
    // or 0.1 (text) otherwise.
    QColor contentBackground() const;

    // Parts, for the host and for tests.
    QWidget* contentArea() const { return content_; }
    QPlainTextEdit* textArea() const { return text_; }
    ClipboardImagePreview* imagePreview() const { return image_; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* pinnedLabel() const { return pinned_; }
    QLabel* sourceLabel() const { return source_; }
    QLabel* ageLabel() const { return age_; }
    QToolButton* gearButton() const { return gear_; }
    QPushButton* copyButton() const { return copy_; }
    // Why the last copy was refused, above the footer; hidden after a copy that went through.
    QLabel* refusalLabel() const { return refusal_; }
    ClipboardPreviewBackgroundSettings* backgroundSettings() const { return settings_; }
    // True once the full text of a text item is shown (at once for images).
    bool hasFullText() const { return fullTextShown_; }

    // Copies the item back to the clipboard, with the copy sound when it is on; when it
    // cannot be, says why.
    void copyToClipboard();

Q_SIGNALS:
    void fullTextLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeImageContent();
    QWidget* makeTextContent();
    QWidget* makeFooter();
    void loadFullText();
    void refreshBackdrop();
    void applyPreferredScheme();

    ClipboardModel& model_;
    ClipboardRecord item_;
    std::function<void(bool)> pointerChanged_;
    QString languageCode_;
    bool showingBackgroundSettings_ = false;
    bool fullTextShown_ = false;
    // Identifies the text load under way: a result for an older one is dropped.
    quint64 textLoad_ = 0;
    QPoint pressPosition_;
    bool pressed_ = false;

    ClipboardAppearanceModifier* modifier_ = nullptr;
    QWidget* content_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    ClipboardImagePreview* image_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* pinned_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* age_ = nullptr;
    QToolButton* gear_ = nullptr;
    QPushButton* copy_ = nullptr;
    QLabel* refusal_ = nullptr;
    ClipboardPreviewBackgroundSettings* settings_ = nullptr;
};

} // namespace kelmar
