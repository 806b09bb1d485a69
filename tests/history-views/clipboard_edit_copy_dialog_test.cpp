#include "history-views/clipboard_edit_copy_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

// A dialog taken away under the user (its panel closed) keeps the changed text for the
// next dialog on the same text; an answered one keeps nothing.
TEST(ClipboardEditCopyDialogTest, AnEditIsOnlyDroppedByTheUsersChoice)
{
    const QString original = QStringLiteral("first draft");
    {
        auto dialog = std::make_unique<QWidget>();
        auto* edit = new ClipboardEditCopyDialog(original, dialog.get());
        edit->open();
        edit->editor()->setPlainText(QStringLiteral("first draft, much improved"));
    } // the panel and its dialog go away without an answer
    {
        ClipboardEditCopyDialog again(original);
        EXPECT_EQ(again.editedText(), QStringLiteral("first draft, much improved"));
        again.open();
        QTest::keyClick(&again, Qt::Key_Escape); // the user drops it
    }
    ClipboardEditCopyDialog third(original);
    EXPECT_EQ(third.editedText(), original);

    // Saved, or left unchanged: nothing is kept either.
    third.editor()->setPlainText(QStringLiteral("saved text"));
    third.open();
    third.saveButton()->click();
    {
        ClipboardEditCopyDialog untouched(QStringLiteral("other"));
        untouched.open();
    }
    EXPECT_EQ(ClipboardEditCopyDialog(original).editedText(), original);
    EXPECT_EQ(ClipboardEditCopyDialog(QStringLiteral("other")).editedText(), QStringLiteral("other"));
}

// Two items with the same text each keep their own edit; a dialog on a text not taken
// from the history is offered neither.
TEST(ClipboardEditCopyDialogTest, AKeptEditBelongsToItsItemNotToItsText)
{
    const QString same = QStringLiteral("the same words");
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    {
        QWidget panel;
        auto* edit = new ClipboardEditCopyDialog(same, first, &panel);
        edit->open();
        edit->editor()->setPlainText(QStringLiteral("the first item, edited"));
    } // taken away without an answer
    EXPECT_EQ(ClipboardEditCopyDialog(same, second, nullptr).editedText(), same);
    EXPECT_EQ(ClipboardEditCopyDialog(same).editedText(), same);

    ClipboardEditCopyDialog again(same, first, nullptr);
    EXPECT_EQ(again.editedText(), QStringLiteral("the first item, edited"));
    again.open();
    QTest::keyClick(&again, Qt::Key_Escape);
}

} // namespace
} // namespace kelmar
