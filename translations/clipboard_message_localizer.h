#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kelmar {

// One runtime-message pattern built from an English format of the audit file.
struct ClipboardMessageTemplate final {
    QString key;          // the English format, also its translation key
    QStringList literals; // the text around the placeholders: one more than `types`
    QStringList types;    // conversion of each placeholder, in order ("@", "lld", ...)

    // The values of a message built from the format, when the whole message fits it:
    // each value is at least one character and as short as it can be, earlier values
    // first. Nothing when the message does not fit.
    std::optional<QStringList> values(const QString& text) const;
};

// Re-localises runtime messages composed in English: a message that is itself a key
// of the language's table is translated whole; otherwise the first template (longest
// format first) that matches the whole message takes it apart, its values are
// re-formatted for the language (texts translated, numbers written the language's
// way, English sentences among the texts localised in turn) and put into the translated
// format, its plural choices resolved and, in a right-to-left language, each value
// isolated. Anything that does not fit stays English.
class ClipboardMessageLocalizer final {
public:
    // Builds the templates from the audit file's format strings; keys without a plain
    // placeholder or without two ASCII letters in a row make no template.
    explicit ClipboardMessageLocalizer(const QStringList& auditKeys);

    // The member "keys" of an audit file (a JSON object whose "keys" is an array of
    // strings); nothing when the file is not of that shape.
    static std::optional<QStringList> auditKeys(const QByteArray& json);
    // The same for a file; nothing when it cannot be read either.
    static std::optional<QStringList> readAuditFile(const QString& path);

    const std::vector<ClipboardMessageTemplate>& templates() const { return templates_; }

    // The message in the given language, using the translation folders of the given
    // resources folder (the program's own when none is given).
    QString localize(const QString& text, const QString& language,
                     const std::optional<QString>& resources = std::nullopt) const;

    // The format with each placeholder ("%@", "%lld", "%2$@", ...) replaced by its
    // argument: plain placeholders take the arguments in order, "%N$" takes the N-th.
    // Nothing when a placeholder asks for an argument that does not exist.
    static std::optional<QString> interpolate(const QString& format, const QStringList& arguments);

private:
    // `depth` counts the messages this one is inserted into: an English error sentence
    // inside a message is localised in turn, a few levels deep at most.
    QString localize(const QString& text, const QString& language, const std::optional<QString>& resources,
                     int depth) const;

    std::vector<ClipboardMessageTemplate> templates_;
};

} // namespace kelmar
