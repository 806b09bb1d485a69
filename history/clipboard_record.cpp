#include "history/clipboard_record.h"
#include "history/clipboard_decoding_reason.h"
#include "history/clipboard_foreign_fields.h"
#include "history/clipboard_written_index_reader.h"

#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "platform/uuid_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace kelmar {
namespace {

using json = nlohmann::json;

const QString copiedImage = QStringLiteral("Copied image");

Unexpected<ClipboardRecordDecodingError> decodingFailure(const QString& detail)
{
    return unexpected(ClipboardRecordDecodingError{detail});
}

} // namespace

QString ClipboardRecord::localizedPreview() const
{
    if (!isCapturedKind(kind))
        return localizedText(title(kind));
    const QString& preview = this->preview;
    if (isImageKind(kind) && preview.startsWith(copiedImage)) {
        // The translated title, then the rest of the preview (" • 320 × 200") untranslated
        // in an isolated span of its own, so the size keeps its left-to-right order. After
        // a right-to-left title the span runs right to left with the size isolated left
        // to right inside it: the separator stays beside the title, title • size in
        // reading order, instead of ending up beyond the size.
        const QString title = localizedText(copiedImage);
        const QString rest = preview.mid(copiedImage.size());
        const QString separator = QString::fromUtf8(" • ");
        constexpr QChar leftToRight(0x2066);
        constexpr QChar rightToLeft(0x2067);
        constexpr QChar end(0x2069);
        if (title.isRightToLeft() && rest.startsWith(separator))
            return title + rightToLeft + separator + leftToRight + rest.mid(separator.size()) + end + end;
        return title + leftToRight + rest + end;
    }
    if (isImageKind(kind) && preview.isEmpty())
        return localizedText(copiedImage);
    if (!preview.isEmpty())
        return preview;
    return localizedText(title(kind));
}

QString ClipboardRecordDecodingError::description() const
{
    return englishMessage("The clipboard history could not be read because a record is malformed: %@.", detail);
}

nlohmann::ordered_json encodeRecord(const ClipboardRecord& record)
{
    nlohmann::ordered_json object;
    object["id"] = uuidText(record.id).toStdString();
    object["kind"] = rawValue(record.kind).toStdString();
    object["preview"] = std::string(record.preview.utf8().data(), size_t(record.preview.utf8().size()));
    object["createdAt"] = record.createdAt.secondsSinceReferenceDate;
    if (record.dataFile)
        object["dataFile"] = record.dataFile->toStdString();
    object["isPinned"] = record.isPinned;
    if (record.sourceApp)
        object["sourceApp"] = record.sourceApp->toStdString();
    if (!isCapturedKind(record.kind))
        addForeignFields(object, record.foreignFields);
    return object;
}

namespace {

// The values a record's keys hold, as the checks of a record need them. A key given more
// than once holds its last value, as in a parsed JSON object.
struct RecordFields final {
    enum class Type { absent, null, boolean, number, string, other };
    struct Field {
        Type type = Type::absent;
        bool boolean = false;
        double number = 0;
        std::string string;
    };
    enum Key { id, kind, preview, createdAt, dataFile, isPinned, sourceApp, keyCount };
    static constexpr const char* names[keyCount] = {"id",       "kind",     "preview",  "createdAt",
                                                    "dataFile", "isPinned", "sourceApp"};
    std::array<Field, keyCount> fields;

    static std::optional<Key> keyNamed(std::string_view name)
    {
        for (int key = 0; key < keyCount; ++key)
            if (name == names[key])
                return static_cast<Key>(key);
        return std::nullopt;
    }
};

std::optional<QString> optionalString(const RecordFields::Field& field, bool* malformed)
{
    using Type = RecordFields::Type;
    if (field.type == Type::absent || field.type == Type::null)
        return std::nullopt;
    if (field.type != Type::string) {
        *malformed = true;
        return std::nullopt;
    }
    return QString::fromStdString(field.string);
}

// The checks of one record, in the order their failures are reported.
Expected<ClipboardRecord, ClipboardRecordDecodingError> recordFrom(RecordFields& given)
{
    using Type = RecordFields::Type;
    using Key = RecordFields::Key;
    auto& fields = given.fields;
    for (const Key key : {Key::id, Key::kind, Key::preview, Key::createdAt, Key::isPinned})
        if (fields[key].type == Type::absent)
            return decodingFailure(decodingReason::missingKey(RecordFields::names[key]));

    ClipboardRecord record;
    const auto uuid = fields[Key::id].type == Type::string ? parseUuidText(QString::fromStdString(fields[Key::id].string))
                                                           : std::nullopt;
    if (!uuid)
        return decodingFailure(decodingReason::notUuid("id"));
    record.id = *uuid;

    if (fields[Key::kind].type != Type::string)
        return decodingFailure(decodingReason::notString("kind"));
    // A kind of a newer version: the caller keeps what this version cannot read.
    record.kind = clipboardKindFromRawUtf8(std::string_view(fields[Key::kind].string))
                      .value_or(ClipboardKind::unsupported);

    if (fields[Key::preview].type != Type::string)
        return decodingFailure(decodingReason::notString("preview"));
    record.preview = QString::fromStdString(fields[Key::preview].string);

    if (fields[Key::createdAt].type != Type::number)
        return decodingFailure(decodingReason::notNumber("createdAt"));
    record.createdAt = Timestamp{fields[Key::createdAt].number};
    if (!record.createdAt.isSupported())
        return decodingFailure(decodingReason::notSupportedDate("createdAt"));

    if (fields[Key::isPinned].type != Type::boolean)
        return decodingFailure(decodingReason::notBoolean("isPinned"));
    record.isPinned = fields[Key::isPinned].boolean;

    bool malformed = false;
    record.dataFile = optionalString(fields[Key::dataFile], &malformed);
    if (malformed)
        return decodingFailure(decodingReason::notString("dataFile"));
    record.sourceApp = optionalString(fields[Key::sourceApp], &malformed);
    if (malformed)
        return decodingFailure(decodingReason::notString("sourceApp"));
    return record;
}

RecordFields::Field fieldOf(const json& value)
{
    using Type = RecordFields::Type;
    RecordFields::Field field;
    if (value.is_null()) {
        field.type = Type::null;
    } else if (value.is_boolean()) {
        field.type = Type::boolean;
        field.boolean = value.get<bool>();
    } else if (value.is_number()) {
        field.type = Type::number;
        field.number = value.get<double>();
    } else if (value.is_string()) {
        field.type = Type::string;
        field.string = value.get<std::string>();
    } else {
        field.type = Type::other;
    }
    return field;
}

} // namespace

Expected<ClipboardRecord, ClipboardRecordDecodingError> decodeRecord(const json& object)
{
    if (!object.is_object())
        return decodingFailure(decodingReason::recordNotObject());
    RecordFields fields;
    for (int key = 0; key < RecordFields::keyCount; ++key)
        if (const auto found = object.find(RecordFields::names[key]); found != object.end())
            fields.fields[static_cast<size_t>(key)] = fieldOf(*found);
    auto record = recordFrom(fields);
    if (record && !isCapturedKind(record->kind))
        record->foreignFields = foreignFieldsOf(object, {"id", "preview", "createdAt", "dataFile", "isPinned", "sourceApp"});
    return record;
}

namespace {

// Appends UTF-8 as a JSON string exactly as the JSON library writes it (no ASCII
// escaping; quote, backslash and control characters escaped).
void appendJsonUtf8(QByteArray& out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(utf8.constData() + plainStart, i - plainStart);
        plainStart = i + 1;
        switch (byte) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(utf8.constData() + plainStart, utf8.size() - plainStart);
    out.append('"');
}

void appendJsonString(QByteArray& out, const QString& text)
{
    appendJsonUtf8(out, text.toUtf8());
}

// The same, converting the text straight into the index buffer; a text with a lone
// surrogate (rare) takes the way above, which encodes it as the library does.
void appendIndexString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    // At most six bytes per UTF-16 unit (a control character's escape), plus the quotes.
    out.resize(start + text.size() * 6 + 2);
    char* const base = out.data();
    char* to = base + start;
    *to++ = '"';
    const char16_t* from = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = from + text.size();
    while (from < end) {
        const char16_t unit = *from++;
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                *to++ = static_cast<char>(unit);
                continue;
            }
            *to++ = '\\';
            switch (unit) {
            case u'"': *to++ = '"'; break;
            case u'\\': *to++ = '\\'; break;
            case u'\b': *to++ = 'b'; break;
            case u'\f': *to++ = 'f'; break;
            case u'\n': *to++ = 'n'; break;
            case u'\r': *to++ = 'r'; break;
            case u'\t': *to++ = 't'; break;
            default:
                *to++ = 'u';
                *to++ = '0';
                *to++ = '0';
                *to++ = hex[unit >> 4];
                *to++ = hex[unit & 0xF];
            }
        } else if (unit < 0x800) {
            *to++ = static_cast<char>(0xC0 | (unit >> 6));
            *to++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            *to++ = static_cast<char>(0xE0 | (unit >> 12));
            *to++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0xDC00 && from < end && *from >= 0xDC00 && *from <= 0xDFFF) {
            const char32_t point = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(*from++) - 0xDC00);
            *to++ = static_cast<char>(0xF0 | (point >> 18));
            *to++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *to++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out.truncate(start);
            appendJsonString(out, text);
            return;
        }
    }
    *to++ = '"';
    out.truncate(to - base);
}

// The canonical upper-case text of an identifier, without building a string.
void appendUuidText(QByteArray& out, const QUuid& id)
{
    static const char hex[] = "0123456789ABCDEF";
    char text[36];
    char* to = text;
    const auto put = [&to](quint64 value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            *to++ = hex[(value >> shift) & 0xF];
    };
    put(id.data1, 8);
    *to++ = '-';
    put(id.data2, 4);
    *to++ = '-';
    put(id.data3, 4);
    *to++ = '-';
    put((quint64(id.data4[0]) << 8) | id.data4[1], 4);
    *to++ = '-';
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    out.append(text, sizeof text);
}

// A number exactly as the JSON library writes it, without building a JSON value.
void appendIndexNumber(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    std::array<char, 64> digits{};
    const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end - digits.data());
}

} // namespace

QByteArray encodeHistoryIndex(const std::vector<ClipboardRecord>& records, qsizetype expectedSize)
{
    // Written directly rather than through a JSON tree: the index is rewritten on every
    // save and holds thousands of records. The bytes equal encodeRecord()'s dump.
    QByteArray out;
    out.reserve(std::max(expectedSize, static_cast<qsizetype>(records.size()) * 320 + 2));
    out.append('[');
    bool first = true;
    for (const ClipboardRecord& record : records) {
        if (!first)
            out.append(',');
        first = false;
        if (!isCapturedKind(record.kind)) {
            out.append(encodeRecord(record).dump(-1, ' ', false, json::error_handler_t::replace));
            continue;
        }
        out.append("{\"id\":\"");
        appendUuidText(out, record.id);
        out.append("\",\"kind\":\"");
        out.append(kindTraits(record.kind).rawValue);
        out.append("\",\"preview\":");
        appendJsonUtf8(out, record.preview.utf8());
        out.append(",\"createdAt\":");
        appendIndexNumber(out, record.createdAt.secondsSinceReferenceDate);
        if (record.dataFile) {
            out.append(",\"dataFile\":");
            appendIndexString(out, *record.dataFile);
        }
        out.append(record.isPinned ? ",\"isPinned\":true" : ",\"isPinned\":false");
        if (record.sourceApp) {
            out.append(",\"sourceApp\":");
            appendIndexString(out, *record.sourceApp);
        }
        out.append('}');
    }
    out.append(']');
    return out;
}

namespace {

// Reads the index as the JSON parser meets it, straight into records, without building
// the document as a tree first (which costs more than the records themselves). It judges
// the input as a parsed tree would: invalid JSON anywhere wins over a malformed record,
// then a document that is no array, then the first malformed record.
class HistoryIndexReader final {
public:
    using Field = RecordFields::Field;
    using Type = RecordFields::Type;

    std::vector<ClipboardRecord> records;
    std::optional<ClipboardRecordDecodingError> firstFailure;
    bool isArray = false;
    // A record of an unsupported kind was met: its keys of its own were not kept here.
    bool needsWholeRecords = false;

    bool null() { return value(Type::null); }
    bool boolean(bool given)
    {
        if (Field* field = slot(Type::boolean))
            field->boolean = given;
        return true;
    }
    bool number_integer(json::number_integer_t given) { return number(static_cast<double>(given)); }
    bool number_unsigned(json::number_unsigned_t given) { return number(static_cast<double>(given)); }
    bool number_float(json::number_float_t given, const json::string_t&) { return number(given); }
    bool string(json::string_t& given)
    {
        if (Field* field = slot(Type::string))
            field->string = std::move(given);
        return true;
    }
    bool binary(json::binary_t&) { return value(Type::other); }

    bool start_object(std::size_t)
    {
        if (depth_ == 1)
            fields_ = RecordFields{};
        else
            value(Type::other);
        ++depth_;
        return true;
    }
    bool key(json::string_t& name)
    {
        if (depth_ == 2)
            key_ = RecordFields::keyNamed(name);
        return true;
    }
    bool end_object()
    {
        --depth_;
        if (depth_ == 1 && !firstFailure) {
            auto record = recordFrom(fields_);
            if (record && !isCapturedKind(record->kind))
                needsWholeRecords = true;
            if (record)
                records.push_back(std::move(*record));
            else
                firstFailure = record.error();
        }
        return true;
    }
    bool start_array(std::size_t)
    {
        if (depth_ == 0)
            isArray = true;
        else
            value(Type::other);
        ++depth_;
        return true;
    }
    bool end_array()
    {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool number(double given)
    {
        if (Field* field = slot(Type::number))
            field->number = given;
        return true;
    }
    bool value(Type type)
    {
        slot(type);
        return true;
    }
    // Where a value met at the current depth goes: a known key of the record being read
    // takes it; an entry of the index that is no object fails it.
    Field* slot(Type type)
    {
        if (depth_ == 1 && !firstFailure)
            firstFailure = ClipboardRecordDecodingError{decodingReason::recordNotObject()};
        if (depth_ != 2 || !key_)
            return nullptr;
        Field& field = fields_.fields[static_cast<size_t>(*key_)];
        field = Field{};
        field.type = type;
        return &field;
    }

    int depth_ = 0;
    RecordFields fields_;
    std::optional<RecordFields::Key> key_;
};

} // namespace

Expected<std::vector<ClipboardRecord>, ClipboardRecordDecodingError> decodeHistoryIndex(const QByteArray& bytes)
{
    // Every index this program saved is read the quick way; the general reader takes the
    // rest (older layouts, edits by hand, damage) and says what is wrong.
    // The records keep sharing the bytes: bytes borrowed from elsewhere are copied first.
    QByteArray owned = bytes;
    if (!owned.data_ptr().d_ptr())
        owned = QByteArray(bytes.constData(), bytes.size());
    if (auto written = readWrittenHistoryIndex(owned))
        return std::move(*written);
    HistoryIndexReader reader;
    if (!json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader))
        return decodingFailure(KELMAR_MESSAGE("the index is not valid JSON"));
    if (!reader.isArray)
        return decodingFailure(KELMAR_MESSAGE("the index is not a JSON array"));
    if (reader.firstFailure)
        return unexpected(*reader.firstFailure);
    if (!reader.needsWholeRecords)
        return std::move(reader.records);
    // Rare: a newer version's record, kept whole, which takes the document as a tree.
    const json document = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    std::vector<ClipboardRecord> records;
    records.reserve(document.size());
    for (const json& object : document) {
        auto record = decodeRecord(object);
        if (!record)
            return unexpected(record.error());
        records.push_back(std::move(*record));
    }
    return records;
}

size_t qHash(const ClipboardRecord& record, size_t seed) noexcept
{
    // The fields are hashed with the seed: given one, Qt hashes texts with its fast
    // (AES) hash where the processor has it, instead of SipHash, which made the digests
    // of a long history's lists cost more than the rest of a change of the list.
    size_t hash = seed;
    const auto combine = [&hash](size_t value) { hash ^= value + 0x9e3779b9 + (hash << 6) + (hash >> 2); };
    combine(qHash(record.id, seed));
    combine(static_cast<size_t>(record.kind)); // an unsupported kind's own name is in foreignFields
    combine(qHash(record.preview, seed));
    combine(::qHash(record.createdAt.secondsSinceReferenceDate, seed));
    combine(record.dataFile.has_value() ? 1 : 0);
    if (record.dataFile)
        combine(qHash(*record.dataFile, seed));
    combine(record.isPinned ? 1 : 0);
    combine(record.sourceApp.has_value() ? 1 : 0);
    if (record.sourceApp)
        combine(qHash(*record.sourceApp, seed));
    combine(qHash(record.foreignFields, seed));
    return hash;
}

} // namespace kelmar
