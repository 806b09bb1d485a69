#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace kelmar {

struct OnboardingStyle;

// A mock history card of the copy page (previewClipboardCard): its symbol in a tinted
// box, a "PINNED" badge when pinned, the title (monospaced unless pinned) and the
// subtitle; 238 wide with 12 of padding.
class OnboardingMockCard final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString title;
        QString subtitle;
        QString icon;
        QColor color;
        bool pinned = false;
    };

    // The card is this wide with its padding; the widget adds room for the shadow.
    static constexpr int cardWidth = 238;
    static constexpr int padding = 12;
    static constexpr int shadowRoom = 12;

    OnboardingMockCard(const Content& content, const OnboardingStyle& style, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
    QColor card_;
    QColor primary_;
    QColor secondary_;
    QColor orange_;
};

} // namespace kelmar
