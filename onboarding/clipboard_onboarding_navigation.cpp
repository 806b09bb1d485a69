/*
 * Keeps the guide's current page index and maps page indexes to text keys and hero symbols.
 * advance and back move only through setPage, which clamps the index and emits pageChanged only on
 * a real change. Finishing emits finishRequested and leaves the page where it is.
 */
#include "onboarding/clipboard_onboarding_navigation.h"

#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"

namespace kelmar {

ClipboardOnboardingNavigation::ClipboardOnboardingNavigation(QObject* parent) : QObject(parent) {}

const QStringList& ClipboardOnboardingNavigation::pages()
{
    // The order here fixes every page index; the symbol list in heroSymbol must follow the same
    // order.
    static const QStringList keys{QStringLiteral("welcome"), QStringLiteral("setup"), QStringLiteral("copy"),
                                  QStringLiteral("menu"), QStringLiteral("backup")};
    return keys;
}

QString ClipboardOnboardingNavigation::titleKey(int page)
{
    // An index outside the pages gives a default-constructed QString rather than failing.
    return pages().value(page);
}

QString ClipboardOnboardingNavigation::bodyKey(int page)
{
    const QString key = pages().value(page);
    // Only "setup" breaks the pattern: page 2 gives "copyBody", but page 1 gives "captureBody".
    if (key == QStringLiteral("setup"))
        return QStringLiteral("captureBody");
    return key + QStringLiteral("Body");
}

QString ClipboardOnboardingNavigation::heroSymbol(int page)
{
    static const QStringList symbols{QStringLiteral("doc.on.clipboard.fill"), QStringLiteral("folder.badge.gearshape"),
                                     QStringLiteral("doc.on.clipboard"), QStringLiteral("menubar.dock.rectangle"),
                                     QStringLiteral("icloud.and.arrow.up.fill")};
    return symbols.value(page);
}

QString ClipboardOnboardingNavigation::mainButtonKey() const
{
    return isLastPage() ? QStringLiteral("finish") : QStringLiteral("next");
}

QString ClipboardOnboardingNavigation::stepText(const ClipboardLanguage& language) const
{
    const QString code = language.rawValue();
    // page_ counts from zero, so on page 0 of five pages this reads the step text, then "1 / 5",
    // with both numbers formatted for the language code.
    return language.text(QStringLiteral("step")) + QLatin1Char(' ') + ClipboardL10nValue(page_ + 1).formatted(code) +
           QStringLiteral(" / ") + ClipboardL10nValue(pageCount()).formatted(code);
}

void ClipboardOnboardingNavigation::advance()
{
    if (isLastPage()) {
        Q_EMIT finishRequested();
        return;
    }
    setPage(page_ + 1);
}

void ClipboardOnboardingNavigation::back()
{
    if (showsBack())
        setPage(page_ - 1);
}

void ClipboardOnboardingNavigation::skip()
{
    Q_EMIT finishRequested();
}

void ClipboardOnboardingNavigation::setPage(int page)
{
    // Clamps the index to the page range, so setPage(7) lands on page 4; the early return keeps
    // pageChanged from firing when the page does not move.
    const int bounded = std::clamp(page, 0, pageCount() - 1);
    if (bounded == page_)
        return;
    page_ = bounded;
    Q_EMIT pageChanged(page_);
}

} // namespace kelmar

#include "moc_clipboard_onboarding_navigation.cpp"
