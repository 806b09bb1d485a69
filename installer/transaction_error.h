/*
 * A journal error value is a case plus the text that description() places into that case's
 * message. The two factories each fill both fields, and equality compares both.
 */
#pragma once

#include <QString>

namespace kelmar {

// The errors of the update transaction journal (UpdateTransaction::TransactionError).
class TransactionError final {
public:
    enum class Case { invalidJournal, filesystem };

    static TransactionError invalidJournal(QString text) { return {Case::invalidJournal, std::move(text)}; }
    static TransactionError filesystem(QString text) { return {Case::filesystem, std::move(text)}; }

    Case kind = Case::invalidJournal;
    QString text;

    QString description() const;
    bool operator==(const TransactionError&) const = default;
};

} // namespace kelmar
