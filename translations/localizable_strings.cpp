#include "translations/localizable_strings.h"

#include "platform/localized_text.h"

#include <QStringDecoder>

namespace kelmar {
namespace {

class Reader final {
public:
    explicit Reader(const QString& text) : text_(text) {}

    // Each entry gets the line where the key starts. The blank text before the key is already
    // skipped at that point, so readQuoted's own skip moves nothing.
    Expected<QList<LocalizableStringsEntry>, LocalizableStringsError> readAll()
    {
        QList<LocalizableStringsEntry> entries;
        while (true) {
            if (auto failure = skipBlank())
                return unexpected(*failure);
            if (atEnd())
                return entries;
            LocalizableStringsEntry entry;
            entry.line = line_;
            auto key = readQuoted();
            if (!key)
                return unexpected(key.error());
            entry.key = *key;
            if (auto failure = expect(QLatin1Char('='), "an equals sign after the key"))
                return unexpected(*failure);
            auto value = readQuoted();
            if (!value)
                return unexpected(value.error());
            entry.value = *value;
            if (auto failure = expect(QLatin1Char(';'), "a semicolon after the value"))
                return unexpected(*failure);
            entries.append(entry);
        }
    }

private:
    bool atEnd() const { return position_ >= text_.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        return position_ + ahead < text_.size() ? text_[position_ + ahead] : QChar();
    }
    // The caller must make sure the text is not at its end. Counting newlines here keeps line_
    // right for every character that is consumed through take.
    QChar take()
    {
        const QChar c = text_[position_++];
        if (c == QLatin1Char('\n'))
            ++line_;
        return c;
    }
    LocalizableStringsError failure(const QString& detail) const { return {line_, detail}; }

    std::optional<LocalizableStringsError> skipBlank()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                take();
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                while (!atEnd() && peek() != QLatin1Char('\n'))
                    take();
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                // An unclosed comment is reported at the line it opened on, not at the end of the
                // text.
                const int startLine = line_;
                take();
                take();
                // At the end peek gives null characters, so the condition stays true and the atEnd
                // check inside the loop ends it.
                while (!(peek() == QLatin1Char('*') && peek(1) == QLatin1Char('/'))) {
                    if (atEnd())
                        return LocalizableStringsError{startLine, QStringLiteral("a comment is never closed")};
                    take();
                }
                take();
                take();
            } else {
                break;
            }
        }
        return std::nullopt;
    }

    std::optional<LocalizableStringsError> expect(QChar wanted, const char* what)
    {
        if (auto failure = skipBlank())
            return failure;
        if (atEnd() || peek() != wanted)
            return failure(QStringLiteral("expected %1").arg(QLatin1String(what)));
        take();
        return std::nullopt;
    }

    std::optional<char16_t> readHexUnit()
    {
        if (position_ + 4 > text_.size())
            return std::nullopt;
        bool ok = false;
        const uint unit = QStringView(text_).mid(position_, 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // Hex digits are never newlines, so advancing past take() leaves line_ correct.
        position_ += 4;
        return static_cast<char16_t>(unit);
    }

    Expected<QString, LocalizableStringsError> readQuoted()
    {
        if (auto failure = skipBlank())
            return unexpected(*failure);
        if (atEnd() || peek() != QLatin1Char('"'))
            return unexpected(failure(QStringLiteral("expected a quoted text")));
        // An unclosed quote is reported at the line of its opening quote.
        const int startLine = line_;
        take();
        QString result;
        while (true) {
            if (atEnd())
                return unexpected(LocalizableStringsError{startLine, QStringLiteral("a quoted text is never closed")});
            const QChar c = take();
            if (c == QLatin1Char('"'))
                return result;
            if (c != QLatin1Char('\\')) {
                result.append(c);
                continue;
            }
            if (atEnd())
                return unexpected(failure(QStringLiteral("a backslash ends the file")));
            const QChar escaped = take();
            switch (escaped.unicode()) {
            case '"': result.append(QLatin1Char('"')); break;
            case '\\': result.append(QLatin1Char('\\')); break;
            case '\'': result.append(QLatin1Char('\'')); break;
            case 'n': result.append(QLatin1Char('\n')); break;
            case 't': result.append(QLatin1Char('\t')); break;
            case 'r': result.append(QLatin1Char('\r')); break;
            case '0': result.append(QChar(0)); break;
            case 'u':
            case 'U': {
                const auto unit = readHexUnit();
                if (!unit)
                    return unexpected(failure(QStringLiteral("\\%1 must be followed by four hexadecimal digits").arg(escaped)));
                result.append(QChar(*unit));
                break;
            }
            default:
                return unexpected(failure(QStringLiteral("unknown escape \\%1").arg(escaped)));
            }
        }
    }

    const QString& text_;
    qsizetype position_ = 0;
    int line_ = 1;
};

} // namespace

QString LocalizableStringsError::description() const
{
    return KELMAR_AS_IS("The translation table could not be read at line %1: %2.").arg(line).arg(detail);
}

Expected<QList<LocalizableStringsEntry>, LocalizableStringsError> parseLocalizableStrings(const QByteArray& utf8)
{
    // The whole table is decoded in one call, so hasError reflects every byte.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return unexpected(LocalizableStringsError{0, QStringLiteral("the file is not valid UTF-8")});
    // A byte order mark at the start would otherwise stop the reader, because it is neither blank
    // nor a quote.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    auto entries = Reader(text).readAll();
    if (!entries)
        return entries;
    // Surrogate halves written as \u escapes must come in pairs.
    for (const LocalizableStringsEntry& entry : *entries) {
        if (!entry.key.isValidUtf16() || !entry.value.isValidUtf16())
            return unexpected(LocalizableStringsError{entry.line, QStringLiteral("an escape leaves an unpaired surrogate")});
    }
    return entries;
}

} // namespace kelmar
