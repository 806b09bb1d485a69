// The labels of pills and badges, in each of the thirty interface languages: the
// appearance pills of Settings → Customize, the badges of the history window's detail
// header and the header of the tray's detail panel show their whole words, on as many
// lines as they need, never broken inside a word and never cut. The language is switched
// while the windows are open, as the user does, so each check also finds a width left from
// the language before. With KELMAR_LABEL_SNAPSHOTS set to a folder, the pictures of each
// language are saved there.
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_label_lines.h"
#include "appearance/clipboard_letter_spacing.h"
#include "appearance/clipboard_type_badge.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_sheet.h"
#include "settings/clipboard_theme_pills.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"

#include "support/sanitizer_looks.h"
#include "support/settled_surface.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace kelmar {
namespace {

// Whether the lines are the whole label, broken only after a space or a separator:
// joined again (spaces aside) they give the label, none is cut short, and each but the
// last ends where a word ends.
void expectWholeWords(const QString& label, const QStringList& lines, const std::string& where)
{
    const auto bare = [](QString text) { return text.remove(QLatin1Char(' ')); };
    EXPECT_EQ(bare(lines.join(QString())), bare(label.simplified())) << where << ": \"" << lines.join(QLatin1Char('|')).toStdString() << "\"";
    const QString separators = QStringLiteral(":：・、，/-");
    qsizetype at = 0;
    const QString text = label.simplified();
    for (qsizetype line = 0; line + 1 < lines.size(); ++line) {
        at = text.indexOf(lines[line], at) + lines[line].size();
        const bool wordEnds = at >= text.size() || text[at].isSpace() || separators.contains(text[at - 1]);
        EXPECT_TRUE(wordEnds) << where << ": broken inside a word: \"" << lines.join(QLatin1Char('|')).toStdString() << "\"";
    }
}

QRect placeIn(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

class LabelFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClipboardL10n::install();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QLatin1String(Settings::copySound.name), false);
        defaults.setBool(QStringLiteral("clipboard.onboarding.completed"), true);
        defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
        model_->add(ClipboardKind::text, QStringLiteral("a pinned line of text"), QByteArray("a pinned line of text"),
                    QStringLiteral("txt"));
        model_->togglePin(model_->items().front());
        folder_ = qEnvironmentVariable("KELMAR_LABEL_SNAPSHOTS");
        if (!folder_.isEmpty())
            QDir().mkpath(folder_);
    }

    void TearDown() override
    {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
    }

    // The detail header of the history window: each badge as wide as its word needs, none
    // over another or over the title and the tag beside them.
    static void expectDetailBadgesFit(ClipboardView& history, const std::string& where)
    {
        ClipboardDetailPreview* detail = history.detailPreview();
        const QList<ClipboardTypeBadge*> badges = detail->findChildren<ClipboardTypeBadge*>();
        QList<QRect> taken;
        int shown = 0;
        for (const ClipboardTypeBadge* badge : badges) {
            if (!badge->isVisibleTo(detail))
                continue;
            ++shown;
            const QSize needed = ClipboardTypeBadge::sizeFor(badge->font(), badge->shownTitle());
            EXPECT_GE(badge->width(), needed.width()) << where << ": the badge \"" << badge->shownTitle().toStdString()
                                                      << "\" is cut";
            EXPECT_EQ(badge->shownTitle(), ClipboardL10n::string(badge->title())) << where;
            taken << placeIn(badge, detail);
        }
        EXPECT_EQ(shown, 2) << where << ": the kind badge and the pin badge";
        for (const char* name : {"detailTitle"})
            if (const auto* label = detail->findChild<QLabel*>(QString::fromLatin1(name)))
                taken << placeIn(label, detail);
        for (qsizetype a = 0; a < taken.size(); ++a)
            for (qsizetype b = a + 1; b < taken.size(); ++b)
                EXPECT_FALSE(taken[a].intersects(taken[b])) << where << ": parts of the detail header overlap";
    }

    // The tracked-out labels (section titles, the detail tag) are tracked only where their
    // script keeps its letters apart: Arabic, Devanagari or Bengali words would fall apart.
    static void expectTrackingFollowsTheScript(ClipboardView& history, const std::string& where)
    {
        int labels = 0;
        for (const char* name : {"sectionTitle", "detailTag"})
            for (const QLabel* label : history.findChildren<QLabel*>(QString::fromLatin1(name))) {
                if (label->text().isEmpty())
                    continue;
                ++labels;
                EXPECT_EQ(label->font().letterSpacing() > 0, trackingSuitsText(label->text()))
                    << where << ": \"" << label->text().toStdString() << "\"";
            }
        EXPECT_GE(labels, 3) << where << ": two section titles and the detail tag";
    }

    // Every appearance pill of Settings → Customize holds its whole label.
    static void expectPillsFit(QWidget& sheet, const std::string& where)
    {
        int pills = 0;
        for (const ClipboardPill* pill : sheet.findChildren<ClipboardPill*>()) {
            if (!pill->isVisibleTo(&sheet))
                continue;
            ++pills;
            const QStringList lines = pill->labelLines();
            const std::string what = where + " / " + pill->text().toStdString();
            expectWholeWords(pill->text(), lines, what);
            const QRect room = pill->labelRect(pill->width());
            for (const QString& line : lines)
                EXPECT_LE(ClipboardLabelLines::width(line, pill->font()), room.width() + 0.5) << what << ": a line is cut";
            EXPECT_GE(pill->height(), pill->heightForWidth(pill->width())) << what << ": its lines are clipped";
        }
        EXPECT_GE(pills, 17) << where << ": the three desktop pills and the fourteen themes";
    }

    // The tray's detail panel: its header's words whole, side by side.
    void expectDetailPanelHeaderFits(const std::string& where)
    {
        ClipboardItemDetailView panel(*model_, model_->items().front(), 420, [](bool) {});
        panel.show();
        ASSERT_TRUE(testing::waitUntilSettled(panel)) << where;
        QList<QRect> taken;
        for (const QLabel* label : panel.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&panel) || label->text().isEmpty() || label->wordWrap())
                continue;
            const QRect place = placeIn(label, &panel);
            if (place.top() > 60)
                continue; // the header only
            EXPECT_GE(label->width(), label->sizeHint().width()) << where << ": \"" << label->text().toStdString()
                                                                 << "\" is cut";
            taken << place;
        }
        EXPECT_GE(taken.size(), 3) << where << ": the kind, \"Pinned\" and the age";
        for (qsizetype a = 0; a < taken.size(); ++a)
            for (qsizetype b = a + 1; b < taken.size(); ++b)
                EXPECT_FALSE(taken[a].intersects(taken[b])) << where << ": parts of the panel's header overlap";
        if (!folder_.isEmpty())
            panel.grab().save(QDir(folder_).filePath(QStringLiteral("detail-panel-%1.png").arg(ClipboardLanguage::storedCode())));
    }

    std::unique_ptr<ClipboardModel> model_;
    QString folder_;
};

TEST_F(LabelFit, NoPillOrBadgeLabelIsCutInAnyLanguage)
{
    ClipboardMainWindow window([this] { return new ClipboardMainContentView(*model_, nullptr); });
    window.resize(ClipboardMainContentView::minimumInterfaceWidth, 700);
    window.show();
    ASSERT_TRUE(testing::waitUntilSettled(window));
    ClipboardView* history = static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
    ASSERT_NE(history, nullptr);
    QTest::keyClick(history->searchField(), Qt::Key_Down);
    ASSERT_TRUE(testing::waitUntilSettled(window));
    ASSERT_TRUE(history->selectedItem() && history->selectedItem()->isPinned);

    auto sheetWindow = std::make_unique<QWidget>();
    new ClipboardAppearanceModifier(sheetWindow.get());
    auto* layout = new QVBoxLayout(sheetWindow.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ClipboardSettingsSheet(*model_, QStringLiteral("Customize"), [](const QString&) {}, [] {}));
    sheetWindow->resize(ClipboardSettingsSheet::sheetWidth, ClipboardSettingsSheet::sheetHeight);
    sheetWindow->show();

    for (const ClipboardLanguage& language : testing::languagesToWalk(ClipboardLanguage::allCases())) {
        const std::string where = language.rawValue().toStdString();
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), language.rawValue());
        ASSERT_TRUE(testing::waitUntilSettled(window)) << where;
        ASSERT_TRUE(testing::waitUntilSettled(*sheetWindow)) << where;
        expectDetailBadgesFit(*history, where);
        expectTrackingFollowsTheScript(*history, where);
        expectPillsFit(*sheetWindow, where);
        expectDetailPanelHeaderFits(where);
        if (!folder_.isEmpty()) {
            window.grab().save(QDir(folder_).filePath(QStringLiteral("history-%1.png").arg(language.rawValue())));
            sheetWindow->grab().save(QDir(folder_).filePath(QStringLiteral("customize-%1.png").arg(language.rawValue())));
        }
    }
}

} // namespace
} // namespace kelmar
