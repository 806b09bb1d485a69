/*
 * Tests the About and support parts of Settings. The legal document view is checked for switching
 * documents, its text in each language, right-to-left isolation of folder paths, stripping word
 * joiners on copy, and contact sentences. Support destinations are checked for their address
 * checks, the support link widget for its click, enabled state and drawn arrow, and the fallback
 * version string. Many tests write the process-wide "clipboard.language" user default, which
 * shownText and new views read. Most of them set it back to "en" before returning, so later tests
 * start in English.
 */
#include "settings/clipboard_legal_view.h"
#include "support/qstring_printer.h"

#include "platform/user_defaults.h"
#include "settings/clipboard_settings_sections.h"
#include "settings/clipboard_support_destinations.h"
#include "settings/clipboard_support_link.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// The view opens on the privacy policy, then the Terms button and the Privacy button swap the
// whole plain, mouse-selectable text in the label.
TEST(LegalView, SwitchesBetweenTheFullDocumentsAndStartsOnThePrivacyPolicy)
{
    ClipboardLegalView view;
    EXPECT_EQ(view.document(), QStringLiteral("Privacy Policy"));
    const QString privacy = view.documentText()->text();
    EXPECT_TRUE(privacy.startsWith(QStringLiteral("Privacy Policy\nUpdated October 19, 2026\n\n1. Scope\n")));
    EXPECT_TRUE(privacy.contains(QStringLiteral("\n10. Your choices and questions\n")));
    // A leftover "%@" would mean a placeholder in the table was never filled.
    EXPECT_FALSE(privacy.contains(QStringLiteral("%@")));
    EXPECT_EQ(view.documentText()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view.documentText()->textInteractionFlags() & Qt::TextSelectableByMouse);

    view.termsButton()->click();
    EXPECT_EQ(view.document(), QStringLiteral("Terms and Conditions"));
    const QString terms = view.documentText()->text();
    EXPECT_TRUE(terms.startsWith(QStringLiteral("Terms and Conditions\nUpdated October 17, 2026\n\n1. Application and scope\n")));
    EXPECT_TRUE(terms.contains(QStringLiteral("\n12. Contact\n")));
    view.privacyButton()->click();
    // Switching back must rebuild exactly the same text, not an altered or partial copy.
    EXPECT_EQ(view.documentText()->text(), privacy);

    // A language whose table lacks nothing still shows a whole document.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("de"));
    // shownText is static, so the text for the current language can be checked without building a
    // view.
    EXPECT_TRUE(ClipboardLegalView::shownText(QStringLiteral("Privacy Policy")).contains(QStringLiteral("\n10. ")));
}

// The text as read: without the word joiners that keep an isolate on one line.
QString withoutJoiners(QString text)
{
    // text is a by-value copy, so removing every U+2060 leaves the caller's string untouched.
    return text.remove(QChar(0x2060));
}

// Right to left, each folder path reads in its own order (isolated as the tables write
// it) and the heading starts at the leading (right) side; left to right, nothing is added.
TEST(LegalView, RightToLeftIsolatesThePathsAndLeadsTheHeading)
{
    // U+2068 opens a directional isolate and U+2069 closes it; the names lri and pdi are used for
    // that pair.
    const QString lri(QChar(0x2068)), pdi(QChar(0x2069));
    // Arabic and Urdu expect isolated paths and a right-aligned heading; English and German expect
    // neither.
    const struct {
        const char* language;
        bool isolated;
        Qt::Alignment heading;
    } cases[] = {{"ar", true, Qt::AlignRight}, {"ur", true, Qt::AlignRight}, {"en", false, Qt::AlignLeft},
                 {"de", false, Qt::AlignLeft}};
    for (const auto& each : cases) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(each.language));
        // Joiners are removed first, so a path with joiners between its characters still matches
        // as one substring.
        const QString privacy = withoutJoiners(ClipboardLegalView::shownText(QStringLiteral("Privacy Policy")));
        for (const QString& path : {QStringLiteral("$XDG_DATA_HOME/com.kelmar.clipboard"), QStringLiteral("~/.local/share"),
                                    QStringLiteral("~/.config/com.kelmar.clipboard")}) {
            EXPECT_TRUE(privacy.contains(path)) << each.language << " " << path.toStdString();
            // The isolate must wrap the path exactly, opening right before its first character and
            // closing right after its last.
            EXPECT_EQ(privacy.contains(lri + path + pdi), each.isolated) << each.language << " " << path.toStdString();
        }
        // Left-to-right languages must carry no isolate anywhere, in either document.
        EXPECT_EQ(privacy.contains(lri), each.isolated) << each.language;
        const QString terms = ClipboardLegalView::shownText(QStringLiteral("Terms and Conditions"));
        EXPECT_EQ(terms.contains(lri), each.isolated) << each.language;
        ClipboardLegalView view;
        // The view's direction is set by hand from the case, and the heading's alignment is then
        // read.
        view.setLayoutDirection(each.isolated ? Qt::RightToLeft : Qt::LeftToRight);
        // Only the horizontal bits are compared. AlignAbsolute must be set, so "right" means the
        // physical right edge and Qt does not mirror it again under RightToLeft.
        EXPECT_EQ(view.heading()->alignment() & Qt::AlignHorizontal_Mask, each.heading | Qt::AlignAbsolute)
            << each.language;
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// The data-folder paths of the privacy policy read left to right inside the Arabic and
// Urdu text as the About page lays it out, at any width: each path stands whole on one
// line, every character to the right of the one before it. A line broken inside a path
// ("~/" ending one line at its left, ".local/share" starting the next at its right) used
// to read as "local/share/.~".
TEST(LegalView, TheDataFolderPathsStayWholeAndReadLeftToRightInRightToLeftLanguages)
{
    // "ar-AE" checks that a regional code reaches the same text and isolation as plain "ar".
    for (const char* language : {"ar", "ar-AE", "ur"}) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(language));
        ClipboardLegalView view;
        view.setLayoutDirection(Qt::RightToLeft);
        const QString shown = view.documentText()->text();
        int checked = 0;
        // Each paragraph is laid out on its own, as the label breaks at every newline anyway.
        for (const QString& paragraph : shown.split(QLatin1Char('\n'))) {
            // Where each character of the text as read stands in the paragraph.
            QString read;
            QList<int> at;
            for (qsizetype i = 0; i < paragraph.size(); ++i) {
                if (paragraph.at(i) != QChar(0x2060)) {
                    read += paragraph.at(i);
                    at.append(static_cast<int>(i));
                }
            }
            for (const QString& path : {QStringLiteral("$XDG_DATA_HOME/com.kelmar.clipboard"), QStringLiteral("~/.local/share"),
                                        QStringLiteral("~/.config/com.kelmar.clipboard")}) {
                const qsizetype found = read.indexOf(path);
                // Paths not in this paragraph are skipped; the count at the end makes sure each
                // was found somewhere.
                if (found < 0)
                    continue;
                // Several widths, from wide to narrow, move the wrap points so a break can fall
                // inside a path at one of them.
                for (const int width : {490, 420, 360, 300, 260}) {
                    // The paragraph is laid out as the label draws it: its font, right-to-left,
                    // word wrap, and every line set to the same width.
                    QTextLayout layout(paragraph, view.documentText()->font());
                    QTextOption option;
                    option.setTextDirection(Qt::RightToLeft);
                    option.setWrapMode(QTextOption::WordWrap);
                    layout.setTextOption(option);
                    layout.beginLayout();
                    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                        line.setLineWidth(width);
                    layout.endLayout();
                    // line is the line holding the path's first character; every other character
                    // is compared against it.
                    const QTextLine line = layout.lineForTextPosition(at[found]);
                    double before = -1;
                    // For each character: it must share that line, and its glyph's left edge must
                    // be right of the previous one's. Starting before at -1 lets the first
                    // character pass.
                    for (qsizetype i = found; i < found + path.size(); ++i) {
                        const int position = at[i];
                        // ASSERT stops at the first break, because a broken path makes the order
                        // checks after it meaningless.
                        ASSERT_EQ(layout.lineForTextPosition(position).lineNumber(), line.lineNumber())
                            << language << " " << path.toStdString() << " breaks at " << (i - found) << " in " << width;
                        // glyphRuns(position, 1) returns only the glyphs of that one character,
                        // giving its own drawn position.
                        const QList<QGlyphRun> glyphs = line.glyphRuns(position, 1);
                        ASSERT_FALSE(glyphs.isEmpty()) << language << " " << path.toStdString();
                        const double x = glyphs.first().boundingRect().left();
                        EXPECT_GT(x, before) << language << " " << path.toStdString() << " at " << (i - found) << " in "
                                             << width;
                        before = x;
                    }
                }
                ++checked;
            }
        }
        // Each of the three paths must be found and checked in every language; a missing path
        // would leave the count below 3.
        EXPECT_EQ(checked, 3) << language;
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// The Japanese document carries joiners that keep its phrases on one line; what Copy puts
// on the clipboard is the text as it reads.
TEST(LegalView, CopyingTheJapaneseDocumentGivesItsTextAsItReads)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("ja"));
    ClipboardLegalView view;
    // The label is shown so it can hold a selection and take the copy key like a visible widget.
    view.show();
    QLabel* text = view.documentText();
    // Without joiners in the Japanese text, this test would prove nothing about stripping them.
    ASSERT_TRUE(text->text().contains(QChar(0x2060)));
    text->setSelection(0, int(text->text().size()));
    // Ctrl+C goes through the label's own copy handling, so whatever cleans the copied text is
    // exercised.
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), withoutJoiners(text->text()));
    // The Japanese title must still be whole once the joiners are gone.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("プライバシーポリシー")));
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// Each document names the support contact in a whole sentence of the language's own:
// one that takes the address, another for a build without one. No sentence is left with a
// description where an address belongs ("Écrivez à le contact…").
TEST(LegalView, TheSupportContactSentenceIsWholeInEveryLanguage)
{
    // Each language has four expected sentences: privacy and terms, each with an address and
    // without one.
    const QString address = QStringLiteral("help@example.com");
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    const struct {
        const char* language;
        const char* privacyWith;
        const char* privacyWithout;
        const char* termsWith;
        const char* termsWithout;
    } cases[] = {
        {"en", "data folder. Questions: help@example.com.", "data folder. For questions, contact the publisher of this build.",
         "\n12. Contact\nWrite to help@example.com. Describe", "\n12. Contact\nContact the publisher of this build. Describe"},
        {"fr", "Pour toute question, écrivez à help@example.com.", "Pour toute question, contactez l’éditeur de cette version.",
         "Écrivez à help@example.com. Décrivez", "Contactez l’éditeur de cette version. Décrivez"},
        {"de", "Bei Fragen schreibe an help@example.com.", "Bei Fragen wende dich an den Herausgeber dieser Version.",
         "Schreibe an help@example.com. Beschreibe", "Wende dich an den Herausgeber dieser Version. Beschreibe"},
        {"es", "Preguntas: help@example.com.", "Si tienes preguntas, ponte en contacto con el editor de esta versión.",
         "Escribe a help@example.com. Describe", "Ponte en contacto con el editor de esta versión. Describe"},
        {"ru", "Вопросы: help@example.com.", "С вопросами обращайтесь к издателю этой сборки.",
         "Пишите на help@example.com. Опишите", "Обращайтесь к издателю этой сборки. Опишите"},
    };
    for (const auto& each : cases) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(each.language));
        const QString privacy = QStringLiteral("Privacy Policy"), terms = QStringLiteral("Terms and Conditions");
        // shownText(document, address) fills the address in; with std::nullopt the sentence for a
        // build without an address is used instead.
        EXPECT_TRUE(ClipboardLegalView::shownText(privacy, address).endsWith(QString::fromUtf8(each.privacyWith)))
            << each.language;
        EXPECT_TRUE(ClipboardLegalView::shownText(privacy, std::nullopt).endsWith(QString::fromUtf8(each.privacyWithout)))
            << each.language;
        EXPECT_TRUE(ClipboardLegalView::shownText(terms, address).contains(QString::fromUtf8(each.termsWith)))
            << each.language;
        EXPECT_TRUE(ClipboardLegalView::shownText(terms, std::nullopt).contains(QString::fromUtf8(each.termsWithout)))
            << each.language;
    }
    // Right to left, the sentence and the address within it keep their own direction.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("ar"));
    const QString arabic = ClipboardLegalView::shownText(QStringLiteral("Terms and Conditions"), address);
    // Nesting is required: one isolate around the whole sentence, with its final period inside,
    // and a second one around the address alone. That keeps the address in left-to-right order
    // inside the Arabic words.
    EXPECT_TRUE(arabic.contains(fsi + QStringLiteral("راسلنا على ") + fsi + address + pdi + QStringLiteral(".") + pdi))
        << arabic.toStdString();
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// The contact link and the e-mail support row are one text each in the language, with
// the address inserted (isolated right to left), never words joined to it.
TEST(LegalView, TheContactLinkIsOneTextWithTheAddressInserted)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("fr"));
    {
        ClipboardLegalView view;
        // The expected text depends on the email configured in this build. With one, it is French
        // "Contact", a narrow no-break space, a colon and the address. Without one, it is the
        // sentence saying no support contact is set.
        const QString expected = ClipboardSupportDestinations::configured().email
                                     ? QStringLiteral("Contact\u202F: ") + *ClipboardSupportDestinations::configured().email
                                     : QStringLiteral("Aucun contact d’assistance n’est configuré dans cette version.");
        EXPECT_EQ(view.contactLink()->text(), expected);
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

TEST(SupportDestinations, OnlyHttpsAddressesAndPlainMailAddressesCount)
{
    // webAddress accepts https addresses only. It refuses empty text, plain http, file URLs, URLs
    // with user credentials, and javascript.
    EXPECT_TRUE(ClipboardSupportDestinations::webAddress(QStringLiteral("https://support.example.com/help")));
    EXPECT_TRUE(ClipboardSupportDestinations::webAddress(QStringLiteral("https://wa.me/15551234567")));
    for (const QString& refused : {QString(), QStringLiteral("http://example.com"), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("https://user:pw@example.com"), QStringLiteral("javascript:alert(1)")})
        EXPECT_FALSE(ClipboardSupportDestinations::webAddress(refused)) << refused.toStdString();

    // emailAddress trims surrounding whitespace before its checks, so the padded address comes
    // back bare.
    EXPECT_EQ(ClipboardSupportDestinations::emailAddress(QStringLiteral(" help@example.com ")),
              QStringLiteral("help@example.com"));
    // Refused: no "@", two "@", a query part, a space in the local part, and a line break followed
    // by more header text.
    for (const QString& refused : {QString(), QStringLiteral("help"), QStringLiteral("a@b@example.com"),
                                   QStringLiteral("help@example.com?cc=x@y.com"), QStringLiteral("help me@example.com"),
                                   QStringLiteral("help@example.com\nBcc: x@y.com")})
        EXPECT_FALSE(ClipboardSupportDestinations::emailAddress(refused)) << refused.toStdString();
    // mailLink makes a mailto URL holding only the address.
    EXPECT_EQ(ClipboardSupportDestinations::mailLink(QStringLiteral("help@example.com")).toString(),
              QStringLiteral("mailto:help@example.com"));
}

TEST(SupportLink, OpensItsDestinationAndIsDisabledWithoutOne)
{
    // One click must emit openRequested exactly once, with the URL given here, and the label must
    // become the accessible name.
    ClipboardSupportLink link(QStringLiteral("Kelmar Help & Support"), QUrl(QStringLiteral("https://example.com")),
                              QStringLiteral("globe"), Qt::blue);
    QSignalSpy opened(&link, &ClipboardSupportLink::openRequested);
    link.click();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.com")));
    EXPECT_EQ(link.accessibleName(), QStringLiteral("Kelmar Help & Support"));

    // With no URL and no icon, the row cannot open anything and is disabled.
    ClipboardSupportLink missing(QStringLiteral("WhatsApp Support"), std::nullopt, std::nullopt, Qt::blue);
    EXPECT_FALSE(missing.isEnabled());

    // In a 24×24 box, the bubble path must start at (12, 2.5), centred near the top edge, and its
    // body must cover the centre point.
    const QPainterPath bubble = ClipboardSupportLink::whatsAppBubble(QRectF(0, 0, 24, 24));
    EXPECT_EQ(bubble.elementAt(0).x, 12);
    EXPECT_EQ(bubble.elementAt(0).y, 2.5);
    EXPECT_TRUE(bubble.contains(QPointF(12, 12)));
}

// The arrow says that a link opens elsewhere: a row that is not set up in this build has
// none, in either direction.
TEST(SupportLink, OnlyALinkThatGoesSomewhereShowsTheArrow)
{
    // Counts the pixels in the arrow's 12×12 box that differ from the background. Left to right
    // the box spans x = width−22 to width−10, so it ends 10 px from the right edge; right to left
    // it is mirrored to x = 10…22.
    const auto arrowInk = [](ClipboardSupportLink& link, Qt::LayoutDirection direction) {
        link.setLayoutDirection(direction);
        link.resize(600, link.sizeHint().height());
        const QImage shot = link.grab().toImage();
        // The grab is in device pixels, so logical positions are scaled by its pixel ratio before
        // sampling.
        const double ratio = shot.devicePixelRatio();
        const int left = direction == Qt::LeftToRight ? link.width() - 22 : 10;
        const QRect arrow(QPoint(left, link.height() / 2 - 6) * ratio, QSize(12, 12) * ratio);
        // The background is sampled 4 px left of the box, at row 2, where nothing is drawn.
        const QColor ground = shot.pixelColor(arrow.left() - 4, 2);
        int inked = 0;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y)
            for (int x = arrow.left(); x <= arrow.right(); ++x)
                if (std::abs(shot.pixelColor(x, y).lightness() - ground.lightness()) > 8)
                    ++inked;
        return inked;
    };
    ClipboardSupportLink link(QStringLiteral("Help"), QUrl(QStringLiteral("https://example.com")),
                              QStringLiteral("globe"), Qt::blue);
    ClipboardSupportLink missing(QStringLiteral("Help"), std::nullopt, QStringLiteral("globe"), Qt::blue);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // A link with a URL must show more than 4 inked pixels in either direction; the row
        // without one must show none.
        EXPECT_GT(arrowInk(link, direction), 4) << direction;
        EXPECT_EQ(arrowInk(missing, direction), 0) << direction;
    }
}

TEST(AboutSection, VersionFallsBackTo10OutsideTheApplicationFolder)
{
    // Outside the application folder, as in this test run, no version is found and
    // marketingVersion gives "1.0".
    EXPECT_EQ(ClipboardSettingsSections::marketingVersion(), QStringLiteral("1.0"));
}

} // namespace
} // namespace kelmar
