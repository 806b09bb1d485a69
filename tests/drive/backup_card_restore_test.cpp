// The backup card's Restore for a record this version cannot restore: dimmed, refused
// from the mouse and the menu, and its reason read out with the card.
#include "drive-views/clipboard_backup_records_model.h"
#include "drive-views/clipboard_backup_records_view.h"
#include "drive-views/clipboard_backup_thumbnails.h"
#include "history/cloud_clipboard_record.h"
#include "widgets/clipboard_kind_view.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// An unsupported kind carries only foreign fields and no payload; any other kind carries its
// preview as the payload.
CloudClipboardRecord backedUp(ClipboardKind kind, const QString& preview)
{
    CloudClipboardRecord record;
    record.id = QUuid::createUuid();
    record.kind = kind;
    record.preview = preview;
    record.sourceApp = u"Notes"_s;
    if (kind == ClipboardKind::unsupported)
        record.foreignFields = R"({"kind":"drawing"})";
    else
        record.payload = preview.toUtf8();
    return record;
}

// Polls for up to three seconds until the active popup is a QMenu, and returns null if none
// opened.
QMenu* openedCardMenu()
{
    QMenu* menu = nullptr;
    testing::waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000);
    return menu;
}

TEST(BackupCardRestore, ARecordOfAnUnknownKindCannotBeRestoredAndSaysWhy)
{
    ClipboardBackupRecordsModel model;
    ClipboardBackupThumbnails thumbnails;
    const CloudClipboardRecord text = backedUp(ClipboardKind::text, u"shopping list"_s);
    const CloudClipboardRecord foreign = backedUp(ClipboardKind::unsupported, u"a drawing"_s);
    model.setRecords({text, foreign});
    ClipboardBackupRecordsView cards(model, thumbnails);
    cards.resize(700, 500);
    cards.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cards));
    // The model may order the records differently from setRecords, so the rows are found by id.
    const int textRow = model.recordAt(0).id == text.id ? 0 : 1;
    const int foreignRow = 1 - textRow;
    QSignalSpy restores(&cards, &ClipboardBackupRecordsView::restoreRequested);

    // The mouse: refused for the unknown kind, taken for the text.
    QTest::mouseClick(cards.viewport(), Qt::LeftButton, {},
                      cards.partRect(foreignRow, ClipboardBackupRecordsView::Part::restore).center());
    EXPECT_EQ(restores.size(), 0);
    QTest::mouseClick(cards.viewport(), Qt::LeftButton, {},
                      cards.partRect(textRow, ClipboardBackupRecordsView::Part::restore).center());
    // Only the text record's Restore emits restoreRequested, and the signal carries that record's
    // id.
    ASSERT_EQ(restores.size(), 1);
    EXPECT_EQ(restores.front().front().toUuid(), text.id);

    // The card says why, after what every card says.
    const QString reason = kindView(ClipboardKind::unsupported).restoreUnavailableReason;
    // The reason must not be empty, or the endsWith and contains checks below would prove nothing.
    ASSERT_FALSE(reason.isEmpty());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&cards);
    ASSERT_EQ(list->childCount(), 2);
    const QString foreignDescription = list->child(foreignRow)->text(QAccessible::Description);
    // The unknown kind's description is the usual detail text followed by the reason; the text
    // card's description never includes the reason.
    EXPECT_TRUE(foreignDescription.startsWith(
        model.index(foreignRow).data(ClipboardBackupRecordsModel::DetailRole).toString()))
        << foreignDescription.toStdString();
    EXPECT_TRUE(foreignDescription.endsWith(reason)) << foreignDescription.toStdString();
    EXPECT_FALSE(list->child(textRow)->text(QAccessible::Description).contains(reason));

    // The menu: its Restore is dimmed for the unknown kind only.
    for (const int row : {foreignRow, textRow}) {
        SCOPED_TRACE(row == foreignRow ? "unknown kind" : "text");
        cards.setCurrentIndex(model.index(row));
        cards.setFocus(Qt::OtherFocusReason);
        // A keyboard context-menu event opens the menu for the current card.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), cards.mapToGlobal(QPoint()));
        QApplication::sendEvent(&cards, &menuKey);
        QMenu* menu = openedCardMenu();
        ASSERT_NE(menu, nullptr);
        // Three actions, with Restore second and Delete third; only Restore depends on the kind.
        ASSERT_EQ(menu->actions().size(), 3);
        QAction* restore = menu->actions().at(1);
        EXPECT_EQ(restore->text(), u"Restore"_s);
        EXPECT_EQ(restore->isEnabled(), row == textRow);
        EXPECT_TRUE(menu->actions().at(2)->isEnabled()) << "Delete stays offered";
        menu->close();
        // Waiting for the popup to close keeps the next row's menu from being mistaken for this
        // one.
        ASSERT_TRUE(testing::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3000));
    }
    // Neither menu triggered a restore, so the count is still the one from the mouse.
    EXPECT_EQ(restores.size(), 1);
}

} // namespace
} // namespace kelmar
