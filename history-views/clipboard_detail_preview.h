#pragma once

#include "history-views/clipboard_code_style.h"
#include "history/clipboard_record.h"
#include "history/clipboard_text_counts.h"
#include "history/clipboard_text_start.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QToolButton;

namespace kelmar {

class ClipboardAnimation;
class ClipboardDetailContentFrame;

class ClipboardLargeTextView;
class ClipboardModel;
class ClipboardImagePreview;
class ClipboardItemBadges;
class ClipboardSourceIcon;

// The detail pane of the history window: for the selected record a header (kind or
// code language, badges, zoom controls or a language tag), the content (plain text,
// coloured code or a zoomable image), the source and counts, the copy date, and the
// pin and copy-again actions (Ctrl+P, Ctrl+C). Without a record it shows an empty state.
//
// Code is shown uncoloured at once and coloured off the GUI thread; a colouring or
// image caption that finishes after the selection moved on is dropped.
//
// The pane fades from one record to the next (ease in and out over 0.18 s), the pin's
// symbol bounces when the record is pinned or unpinned, "Copy Again" fades over to
// "Copied ✓" on the copied feedback's spring and back 1.2 s later, and the text's lines
// are 7 pixels apart; the content lies in a ClipboardDetailContentFrame. With reduced
// motion nothing fades or bounces but "Copied ✓" going back.
class ClipboardDetailPreview final : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumZoom = 1.0;
    static constexpr double maximumZoom = 4.0;
    static constexpr int copiedFeedbackMs = 1200;
    static constexpr int fadeMilliseconds = 180;
    // Between the lines of the text, in pixels.
    static constexpr double lineSpacing = 7;
    // One notch of the wheel with Ctrl held scales the zoom by this much.
    static constexpr double wheelZoomStep = 1.1;

    ClipboardDetailPreview(ClipboardModel& model, QWidget* parent = nullptr);

    void setItem(const std::optional<ClipboardRecord>& item);
    const std::optional<ClipboardRecord>& item() const { return item_; }

    // Shown state, for the window and its tests.
    bool isCopied() const { return copied_; }
    double zoom() const { return zoom_; }
    double magnification() const { return magnification_; }
    QString imageMetadata() const { return imageMetadata_; }
    QString title() const;
    QString tag() const;
    QString countsText() const;
    QString fitLabel() const;
    // The shown text with its colours.
    ClipboardLargeTextView* textView() const { return text_; }
    // The text the view shows.
    QString shownPlainText() const;
    // A long text shows its first part at once, read and decoded alone; the rest is read
    // (and cut into paragraphs, off the GUI thread) only on request: the button below the
    // text, or showWholeText(). The view lays out only what shows, so the window answers
    // throughout; showsWholeText() once all of it is in the view.
    static constexpr qsizetype shownTextLength = 64 * 1024;
    bool showsWholeText() const { return wholeTextShown_; }
    void showWholeText();
    QPushButton* wholeTextButton() const { return showWhole_; }
    QPushButton* copyButton() const { return copy_; }
    ClipboardDetailContentFrame* contentFrame() const { return contentFrame_; }
    // The pin symbol's scale now (1 at rest, larger while it bounces).
    double pinSymbolScale() const { return *pinScale_; }
    bool isColoured() const { return coloured_; }

    // The actions of the buttons and shortcuts.
    void zoomIn();
    void zoomOut();
    void fit();
    // A pinch: `scale` relative to where it started; `finished` ends it.
    void pinch(double scale, bool finished);
    void togglePin();
    void copyAgain();
    // Ctrl+C: copies the selected text when there is a selection, else the item again.
    void copyShortcut();

    // "Characters: N · Words: M" of a text: grapheme clusters and white-space separated words.
    static int characterCount(const QString& text);
    static int wordCount(const QString& text);
    // "W × H px  ·  size" of image bytes (0 × 0 when they are not an image).
    static QString imageCaption(const QByteArray& bytes);
    // The copy date in the stored interface language.
    static QString dateText(const Timestamp& createdAt);

Q_SIGNALS:
    void loaded();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void startLoad();
    // Shows the loaded text (its first part when long) in its language, found from its
    // first part; then counts it, colours it and says it is loaded.
    void showLoadedText(quint64 generation, ClipboardTextStart start, std::optional<QString> language);
    void colourOrFinish(quint64 generation);
    void startColouring(quint64 generation);
    void showHeaderAndContent();
    // `animated`: the text fades over (a new record resets it at once).
    void setCopied(bool copied, bool animated = false);
    void applyZoom(double zoom);
    void showImage();
    void refreshTexts();
    // Reads every text again in the interface language (after a language change).
    void retranslate();
    // Draws the symbols and colours the code in the current theme's colours.
    void paintSymbols();
    void paintHeaderSymbol();
    void applyColours();

    ClipboardModel& model_;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyText_ = nullptr;
    std::optional<ClipboardRecord> item_;
    std::optional<QString> language_;
    std::optional<ClipboardHighlightedText> highlighted_;
    // The text shown: the whole text, or its first part until the rest is asked for.
    QString shownText_;
    // Characters and words of the whole text (a long one is counted off the GUI thread).
    std::optional<ClipboardTextCounts> counts_;
    bool wholeTextShown_ = true;
    // The whole text is being read, on request.
    bool wholeTextRequested_ = false;
    bool copied_ = false;
    bool coloured_ = false;
    double zoom_ = 1.0;
    double magnification_ = 1.0;
    // The scale of the touchpad pinch under way, from its start.
    double pinchScale_ = 1.0;
    QString imageMetadata_;
    quint64 generation_ = 0;
    // The pin button's icon as last drawn: pinned, in that colour.
    std::optional<std::pair<bool, QRgb>> pinIcon_;

    QStackedLayout* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QWidget* inspector_ = nullptr;
    QLabel* headerIcon_ = nullptr;
    QLabel* headerTitle_ = nullptr;
    ClipboardItemBadges* badges_ = nullptr;
    QLabel* tag_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QPushButton* fit_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    ClipboardDetailContentFrame* contentFrame_ = nullptr;
    QStackedLayout* content_ = nullptr;
    ClipboardLargeTextView* text_ = nullptr;
    QPushButton* showWhole_ = nullptr;
    QScrollArea* imageScroll_ = nullptr;
    QWidget* imageFrame_ = nullptr;
    ClipboardImagePreview* image_ = nullptr;
    ClipboardSourceIcon* sourceIcon_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* date_ = nullptr;
    QPushButton* pin_ = nullptr;
    QPushButton* copy_ = nullptr;
    QTimer* feedback_ = nullptr;
    ClipboardAnimation* bounce_ = nullptr;
    std::shared_ptr<double> pinScale_ = std::make_shared<double>(1.0);
};

} // namespace kelmar
