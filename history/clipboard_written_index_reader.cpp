#include "history/clipboard_written_index_reader.h"

#include "platform/ascii_characters.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelmar {
namespace {

// RFC 3629 UTF-8, as strict as the JSON parser: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool isStrictUtf8(const unsigned char* at, const unsigned char* end)
{
    while (at < end) {
        if (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int following = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            following = 1;
        else if (lead == 0xE0)
            following = 2, low = 0xA0;
        else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            following = 2;
        else if (lead == 0xED)
            following = 2, high = 0x9F;
        else if (lead == 0xF0)
            following = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            following = 3;
        else if (lead == 0xF4)
            following = 3, high = 0x8F;
        else
            return false;
        if (end - at <= following || at[1] < low || at[1] > high)
            return false;
        for (int i = 2; i <= following; ++i)
            if ((at[i] & 0xC0) != 0x80)
                return false;
        at += following + 1;
    }
    return true;
}

// Walks the bytes of a written index; every reading gives nothing where the bytes are
// not in the written layout, and the whole reading then stops.
// A string as read: where its UTF-8 lies in the index, or its text with the escapes
// undone when it had any.
struct WrittenIndexString final {
    qsizetype offset = 0;
    qsizetype size = 0;
    std::optional<QByteArray> unescaped;
};

class WrittenIndexCursor final {
public:
    explicit WrittenIndexCursor(const QByteArray& bytes)
        : bytes_(bytes), at_(bytes.constData()), end_(bytes.constData() + bytes.size())
    {
    }

    bool atEnd() const { return at_ == end_; }

    bool take(std::string_view expected)
    {
        if (static_cast<size_t>(end_ - at_) < expected.size() || std::memcmp(at_, expected.data(), expected.size()) != 0)
            return false;
        at_ += expected.size();
        return true;
    }

    // A string with the escapes the writer uses (and \u of an ASCII character); others
    // (\/, \u beyond ASCII, surrogate pairs) are valid JSON the general reader takes.
    std::optional<WrittenIndexString> string()
    {
        if (!take("\""))
            return std::nullopt;
        const char* runStart = at_;
        QByteArray unescaped; // only when the string has an escape
        bool escaped = false;
        for (;;) {
            if (at_ == end_)
                return std::nullopt;
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte == '"')
                break;
            if (byte < 0x20)
                return std::nullopt;
            if (byte != '\\') {
                ++at_;
                continue;
            }
            escaped = true;
            unescaped.append(runStart, at_ - runStart);
            if (end_ - at_ < 2)
                return std::nullopt;
            const char code = at_[1];
            at_ += 2;
            switch (code) {
            case '"': unescaped.append('"'); break;
            case '\\': unescaped.append('\\'); break;
            case 'b': unescaped.append('\b'); break;
            case 'f': unescaped.append('\f'); break;
            case 'n': unescaped.append('\n'); break;
            case 'r': unescaped.append('\r'); break;
            case 't': unescaped.append('\t'); break;
            case 'u': {
                if (end_ - at_ < 4)
                    return std::nullopt;
                int value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = asciiHexValue(at_[i]);
                    if (digit < 0)
                        return std::nullopt;
                    value = value * 16 + digit;
                }
                if (value >= 0x80)
                    return std::nullopt;
                unescaped.append(static_cast<char>(value));
                at_ += 4;
                break;
            }
            default:
                return std::nullopt;
            }
            runStart = at_;
        }
        const char* runEnd = at_;
        ++at_; // the closing quote
        if (escaped)
            unescaped.append(runStart, runEnd - runStart);
        const QByteArrayView text = escaped ? QByteArrayView(unescaped) : QByteArrayView(runStart, runEnd - runStart);
        const auto* first = reinterpret_cast<const unsigned char*>(text.data());
        if (!isStrictUtf8(first, first + text.size()))
            return std::nullopt;
        if (escaped)
            return WrittenIndexString{0, unescaped.size(), std::move(unescaped)};
        return WrittenIndexString{runStart - bytes_.constData(), runEnd - runStart, std::nullopt};
    }

    QByteArrayView utf8(const WrittenIndexString& string) const
    {
        return QByteArrayView(string.unescaped ? *string.unescaped : bytes_).sliced(string.offset, string.size);
    }

    // A preview stays in the index's bytes until it is read; one with escapes, or one that
    // begins with a byte-order mark (decoding drops the mark, and the kept bytes must be
    // those of the text), is made a string now.
    ClipboardRecordPreview preview(const WrittenIndexString& string, ClipboardRecordPreviewBatch& batch) const
    {
        if (string.unescaped || utf8(string).startsWith("\xEF\xBB\xBF"))
            return ClipboardRecordPreview(QString::fromUtf8(utf8(string)));
        return batch.preview(string.offset, string.size);
    }

    // A string under a key the writer leaves out when it has no value: false only when the
    // key is there and its value is not a written string.
    bool optionalString(std::string_view key, std::optional<QString>& into)
    {
        if (!take(key))
            return true;
        const auto read = string();
        if (!read)
            return false;
        into = QString::fromUtf8(utf8(*read));
        return true;
    }

    // The 8-4-4-4-12 hexadecimal form, as the general reader's identifier check takes it.
    std::optional<QUuid> uuid()
    {
        constexpr qsizetype length = 36;
        if (end_ - at_ < length + 2 || at_[0] != '"' || at_[length + 1] != '"')
            return std::nullopt;
        const char* text = at_ + 1;
        for (qsizetype i = 0; i < length; ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? text[i] != '-' : asciiHexValue(text[i]) < 0)
                return std::nullopt;
        }
        at_ += length + 2;
        return QUuid::fromString(QLatin1StringView(text, length));
    }

    std::optional<ClipboardKind> kind()
    {
        // An unsupported kind is left to the general reader, which keeps its record whole.
        for (const ClipboardKind kind : allClipboardKinds) {
            if (!isCapturedKind(kind))
                continue;
            const std::string_view raw = kindTraits(kind).rawValue;
            if (end_ - at_ >= static_cast<qsizetype>(raw.size()) + 2 && at_[0] == '"' &&
                std::memcmp(at_ + 1, raw.data(), raw.size()) == 0 && at_[raw.size() + 1] == '"') {
                at_ += raw.size() + 2;
                return kind;
            }
        }
        return std::nullopt;
    }

    // A JSON number, with the value the general reader gives it: an integer is read as
    // one and then made a double, a fraction or exponent as a double, correctly rounded.
    std::optional<double> number()
    {
        const char* start = at_;
        const char* p = at_;
        if (p != end_ && *p == '-')
            ++p;
        if (p == end_ || !isAsciiDigit(*p))
            return std::nullopt;
        if (*p == '0')
            ++p;
        else
            while (p != end_ && isAsciiDigit(*p))
                ++p;
        bool integral = true;
        if (p != end_ && *p == '.') {
            integral = false;
            ++p;
            if (p == end_ || !isAsciiDigit(*p))
                return std::nullopt;
            while (p != end_ && isAsciiDigit(*p))
                ++p;
        }
        if (p != end_ && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            if (p != end_ && (*p == '+' || *p == '-'))
                ++p;
            if (p == end_ || !isAsciiDigit(*p))
                return std::nullopt;
            while (p != end_ && isAsciiDigit(*p))
                ++p;
        }
        double value = 0;
        if (integral) {
            std::int64_t whole = 0;
            const auto [last, failure] = std::from_chars(start, p, whole);
            if (failure != std::errc{} || last != p)
                return std::nullopt; // beyond 64 bits: the general reader's way
            value = static_cast<double>(whole);
        } else {
            const auto [last, failure] = std::from_chars(start, p, value, std::chars_format::general);
            if (failure != std::errc{} || last != p)
                return std::nullopt;
        }
        at_ = p;
        return value;
    }

    std::optional<bool> boolean()
    {
        if (take("true"))
            return true;
        if (take("false"))
            return false;
        return std::nullopt;
    }

private:
    const QByteArray& bytes_;
    const char* at_;
    const char* end_;
};

// One record, keys in the writer's order; a record the general reader would refuse
// (an unsupported date) is left to it, so it reports it.
std::optional<ClipboardRecord> writtenRecord(WrittenIndexCursor& cursor, ClipboardRecordPreviewBatch& previews)
{
    ClipboardRecord record;
    if (!cursor.take("{\"id\":"))
        return std::nullopt;
    const auto id = cursor.uuid();
    if (!id || !cursor.take(",\"kind\":"))
        return std::nullopt;
    record.id = *id;
    const auto kind = cursor.kind();
    if (!kind || !cursor.take(",\"preview\":"))
        return std::nullopt;
    record.kind = *kind;
    const auto preview = cursor.string();
    if (!preview || !cursor.take(",\"createdAt\":"))
        return std::nullopt;
    record.preview = cursor.preview(*preview, previews);
    const auto createdAt = cursor.number();
    if (!createdAt)
        return std::nullopt;
    record.createdAt = Timestamp{*createdAt};
    if (!record.createdAt.isSupported())
        return std::nullopt;
    if (!cursor.optionalString(",\"dataFile\":", record.dataFile) || !cursor.take(",\"isPinned\":"))
        return std::nullopt;
    const auto pinned = cursor.boolean();
    if (!pinned)
        return std::nullopt;
    record.isPinned = *pinned;
    if (!cursor.optionalString(",\"sourceApp\":", record.sourceApp) || !cursor.take("}"))
        return std::nullopt;
    return record;
}

// Every record starts so, and the text cannot occur inside a written string (its quote
// would be escaped): the count sizes the list once.
size_t recordStartCount(QByteArrayView bytes)
{
    constexpr std::string_view start = "{\"id\":\"";
    const std::string_view text(bytes.data(), static_cast<size_t>(bytes.size()));
    size_t count = 0;
    for (size_t at = text.find(start); at != std::string_view::npos; at = text.find(start, at + start.size()))
        ++count;
    return count;
}

} // namespace

std::optional<std::vector<ClipboardRecord>> readWrittenHistoryIndex(const QByteArray& bytes)
{
    WrittenIndexCursor cursor(bytes);
    if (!cursor.take("["))
        return std::nullopt;
    std::vector<ClipboardRecord> records;
    const size_t count = recordStartCount(bytes);
    records.reserve(count);
    ClipboardRecordPreviewBatch previews(bytes, count);
    if (!cursor.take("]")) {
        do {
            auto record = writtenRecord(cursor, previews);
            if (!record)
                return std::nullopt;
            records.push_back(std::move(*record));
        } while (cursor.take(","));
        if (!cursor.take("]"))
            return std::nullopt;
    }
    if (!cursor.atEnd())
        return std::nullopt;
    return records;
}

} // namespace kelmar
