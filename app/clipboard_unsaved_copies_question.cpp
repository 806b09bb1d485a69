/*
 * Builds the warning shown when quitting now would lose copies or history changes that are not
 * saved yet. It picks one of seven translated texts from the `changes` flag and the reason the
 * save waits, with the count filled in. It then assembles a warning box that deletes itself, and
 * whose only effect is to call the given callback when Quit Anyway is clicked.
 */
#include "app/clipboard_unsaved_copies_question.h"

#include "app/clipboard_main_window.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"

#include <QMessageBox>
#include <QPushButton>

namespace kelmar {

QMessageBox* makeUnsavedCopiesQuestion(int notSaved, ClipboardModel::SaveWait why, std::function<void()> quitAnyway,
                                       bool changes)
{
    QString text;
    // Cases are tried in order. With `changes`, keyUnavailable and writeFailed have their own
    // texts and every other reason shares the full-disk text. Without `changes`, none also gets
    // its own text.
    if (changes && why == ClipboardModel::SaveWait::keyUnavailable)
        text = ClipboardL10n::format(
            "%lld changes to the history are not saved because the keyring is locked or not running. Quit anyway?", notSaved);
    else if (changes && why == ClipboardModel::SaveWait::writeFailed)
        text = ClipboardL10n::format("%lld changes to the history are not saved because saving them failed. Quit anyway?",
                                     notSaved);
    else if (changes)
        text = ClipboardL10n::format("%lld changes to the history are not saved because the disk is full. Quit anyway?",
                                     notSaved);
    else if (why == ClipboardModel::SaveWait::keyUnavailable)
        text = ClipboardL10n::format("%lld copies are not saved because the keyring is locked or not running. Quit anyway?",
                                     notSaved);
    else if (why == ClipboardModel::SaveWait::writeFailed)
        text = ClipboardL10n::format("%lld copies are not saved because saving them failed. Quit anyway?", notSaved);
    else if (why == ClipboardModel::SaveWait::none)
        // Nothing failed: the copies are not taken yet (a large picture is still being read).
        text = ClipboardL10n::format(
            "%lld copies are not saved yet because their pictures are still being read. Quit anyway?", notSaved);
    else
        text = ClipboardL10n::format("%lld copies are not saved because the disk is full. Quit anyway?", notSaved);
    auto* question = new QMessageBox(QMessageBox::Warning, QLatin1String(ClipboardMainWindow::title), text);
    question->setObjectName(QStringLiteral("clipboard-unsaved-copies-question"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    QPushButton* quit = question->addButton(ClipboardL10n::string("Quit Anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel = question->addButton(ClipboardL10n::string("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter and Escape keep the program
    // running; only a click on Quit Anyway can end it.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    // The lambda compares the clicked button with the captured Quit button. An empty quitAnyway is
    // skipped, so the click then only closes the box.
    QObject::connect(question, &QMessageBox::buttonClicked, question,
                     [quit, quitAnyway = std::move(quitAnyway)](QAbstractButton* button) {
                         if (button == quit && quitAnyway)
                             quitAnyway();
                     });
    new ClipboardAppearanceModifier(question);
    return question;
}

} // namespace kelmar
