// Paths, addresses and file names inside Arabic and Urdu texts, as they are drawn: in
// every kind of place the program puts one (the legal documents, link buttons, status
// lines and messages), at narrow and wide widths, each value stands whole on one line and
// reads from left to right.
#include "support/drawn_text.h"
#include "support/qstring_printer.h"

#include "platform/user_defaults.h"
#include "settings/clipboard_legal_view.h"
#include "settings/clipboard_support_link.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_wrapping_text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace kelmar {
namespace {

using namespace Qt::StringLiterals;

// A status line or message as the sections show one: a wrapping label whose text may come
// from elsewhere.
std::unique_ptr<QWidget> statusLine(const QString& text)
{
    // The label is created empty and then filled through ClipboardWrappingText, the same setter
    // the sections use for their status lines.
    auto label = std::unique_ptr<QLabel>(
        ClipboardSettingsStyle::label(QString(), ClipboardSettingsStyle::TextStyle::caption, true, nullptr));
    ClipboardWrappingText::setText(*label, text);
    return label;
}

std::unique_ptr<QWidget> linkButton(const QString& text)
{
    auto button = std::make_unique<QPushButton>(text);
    // Styles the button as a link, the way the sections show their link buttons.
    ClipboardSettingsStyle::makeLink(button.get());
    return button;
}

// Whether a drawn line holds the value whole, left to right; or, where the place cuts its
// text to fit, the value's beginning up to the ellipsis.
bool drawnLeftToRight(const QStringList& lines, const QString& value)
{
    // True when any drawn line holds the value.
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        if (line.contains(value))
            return true;
        // Otherwise accepts a shortened form: a prefix of the value followed by an ellipsis.
        // Prefixes are tried from one character short of the whole value down to eight characters.
        // For example, a 40-character path passes if a line holds its first 20 characters and "…",
        // but a 7-character prefix never counts.
        for (qsizetype kept = value.size() - 1; kept >= 8; --kept) {
            if (line.contains(value.left(kept) + u'…'))
                return true;
        }
        return false;
    });
}

// One kind of place where a value appears. The name goes into the failure trace.
struct Place {
    const char* name;
    // Builds a fresh widget each time. The test needs a new one for every language and width.
    std::function<std::unique_ptr<QWidget>()> shown;
    // Each value must appear whole, or shortened only by the program with an ellipsis, and read
    // left to right.
    QStringList values; // each drawn whole and left to right
};

QList<Place> places()
{
    // Captured by value in the lambdas below, so it remains valid after places() returns.
    const QString address = u"support.desk+clipboard@kelmar-example.com"_s;
    return {
        {"About: the data folders of the privacy policy", [] { return std::make_unique<ClipboardLegalView>(); },
         {u"$XDG_DATA_HOME/com.kelmar.clipboard"_s, u"~/.local/share"_s, u"~/.config/com.kelmar.clipboard"_s}},
        {"About: the support address in the terms",
         [address] {
             auto label = std::unique_ptr<QLabel>(
                 ClipboardSettingsStyle::label(QString(), ClipboardSettingsStyle::TextStyle::body, false, nullptr));
             // The terms text as the legal view shows it, with the support address inserted.
             label->setText(ClipboardLegalView::shownText(u"Terms and Conditions"_s, address));
             return label;
         },
         {address}},
        {"About: the contact link", [address] { return linkButton(ClipboardL10n::format("Contact %@", address)); },
         {address}},
        {"Help & Support: the e-mail link",
         [address] {
             // A mailto link with an envelope symbol. The address is in both the shown text and
             // the URL.
             return std::make_unique<ClipboardSupportLink>(ClipboardL10n::format("Email %@", address),
                                                           QUrl(u"mailto:"_s + address), u"envelope"_s, Qt::blue);
         },
         {address}},
        {"A status line: a file that could not be read",
         [] {
             // The message goes through translation. The path inside it must come through whole in
             // the Arabic and Urdu texts.
             return statusLine(ClipboardL10n::message(
                 u"The file system could not read “/home/someone/.local/share/com.kelmar.clipboard/history.json”: "
                 "the disk is full."_s));
         },
         {u"/home/someone/.local/share/com.kelmar.clipboard/history.json"_s}},
        {"Google Drive: the account asked about",
         [address] { return statusLine(ClipboardL10n::format("Back up to %@?", address)); }, {address}},
        {"Add Tools: where a tool is installed",
         [] {
             return statusLine(ClipboardL10n::message(
                 u"Kelmar Reel Fetcher is already installed in /home/someone/Applications/kelmar-tools. Use Updates "
                 "to manage its version."_s));
         },
         {u"/home/someone/Applications/kelmar-tools"_s}},
        {"Kelmar Account: the page to start again from",
         [] {
             return statusLine(ClipboardL10n::message(
                 u"Your account was created, but we could not send the verification email. Try creating it again "
                 "from https://accounts.kelmar-example.com/create or contact support."_s));
         },
         {u"https://accounts.kelmar-example.com/create"_s}},
        {"History: the damaged index kept aside",
         [] {
             return statusLine(ClipboardL10n::message(
                 u"The clipboard history index was damaged. It was kept aside as “history.damaged-2026-10-19.json”, and "
                 "the history was rebuilt from the saved items that could be read."_s));
         },
         {u"history.damaged-2026-10-19.json"_s}},
    };
}

// With KELMAR_SETTINGS_SNAPSHOTS set to a folder, each place is also pictured there.
TEST(RightToLeftValues, EachIsDrawnWholeAndLeftToRightWhereverItIsShown)
{
    // Empty when the variable is unset, in which case no pictures are saved.
    const QString pictures = qEnvironmentVariable("KELMAR_SETTINGS_SNAPSHOTS");
    for (const char* language : {"ar", "ur"}) {
        // The language is set before the places are built, so every widget below is created with
        // that language's texts.
        UserDefaults::standard().setString(u"clipboard.language"_s, QString::fromLatin1(language));
        const QList<Place> places = kelmar::places();
        for (const Place& place : places) {
            for (const int width : {260, 340, 480}) {
                SCOPED_TRACE(::testing::Message() << language << ", " << place.name << ", " << width << " px");
                QWidget frame;
                // The frame is right to left, as the program's layout is for these languages.
                frame.setLayoutDirection(Qt::RightToLeft);
                auto* layout = new QVBoxLayout(&frame);
                std::unique_ptr<QWidget> shown = place.shown();
                // addWidget makes the frame the widget's parent, and the frame then deletes it.
                // The unique_ptr must give up ownership, or the widget would be deleted twice.
                QWidget* widget = shown.release();
                layout->addWidget(widget);
                // Sized once before showing, to the layout's height for this width, or to 2000
                // when the layout has none. Sized again after showing, once styles and fonts are
                // applied, keeping the current height when there is no height for width.
                frame.resize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : 2000);
                frame.show();
                frame.resize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : frame.height());
                const QStringList lines = testing::drawnLinesLeftToRight(testing::drawnText(frame));
                if (!pictures.isEmpty())
                    frame.grab().save(u"%1/rtl-%2-%3-%4.png"_s.arg(pictures, QLatin1String(language)).arg(&place - places.data()).arg(width));
                for (const QString& value : place.values) {
                    EXPECT_TRUE(drawnLeftToRight(lines, value))
                        << value.toStdString() << " is not drawn whole, left to right, in:\n"
                        << lines.join(u'\n').toStdString();
                }
            }
        }
    }
    // Puts the language back to English for later tests.
    UserDefaults::standard().setString(u"clipboard.language"_s, u"en"_s);
}

} // namespace
} // namespace kelmar
