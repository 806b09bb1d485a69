#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace kelmar {

class ClipboardLanguage;

// The guide's five pages and the footer's navigation: the page shown, Next, Back,
// Skip and Get Started. The page always stays within the pages; finishing (Skip on any
// page, the main button on the last) only asks for completion and leaves the page as
// it is.
class ClipboardOnboardingNavigation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int page READ page NOTIFY pageChanged)

public:
    explicit ClipboardOnboardingNavigation(QObject* parent = nullptr);

    // "welcome", "setup", "copy", "menu", "backup".
    static const QStringList& pages();
    static int pageCount() { return static_cast<int>(pages().size()); }
    // The guide text keys of a page's title and body ("captureBody" for "setup").
    static QString titleKey(int page);
    static QString bodyKey(int page);
    // The symbol of the page's hero artwork.
    static QString heroSymbol(int page);

    int page() const { return page_; }
    QString pageKey() const { return pages().at(page_); }
    bool showsBack() const { return page_ >= 1; }
    bool isLastPage() const { return page_ + 1 == pageCount(); }
    // The guide text key of the main button: "next", or "finish" on the last page.
    QString mainButtonKey() const;
    // "Step 1 / 5" in the language, the numbers written its way.
    QString stepText(const ClipboardLanguage& language) const;

    // The main button: the next page, or completion on the last page.
    void advance();
    // Back: the page before (nothing on the first page).
    void back();
    // Skip: completion, on any page.
    void skip();

Q_SIGNALS:
    void pageChanged(int page);
    // The user finished or skipped the guide.
    void finishRequested();

private:
    void setPage(int page);

    int page_ = 0;
};

} // namespace kelmar
