#include "history/clipboard_record.h"

#include "platform/localized_text.h"
#include "platform/uuid_text.h"

namespace kelmar {
namespace {

using json = nlohmann::json;

const QString copiedImage = QStringLiteral("Copied image");

Unexpected<ClipboardRecordDecodingError> decodingFailure(const QString& detail)
{
    return unexpected(ClipboardRecordDecodingError{detail});
}

std::optional<QString> optionalString(const json& object, const char* key, bool* malformed)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string()) {
        *malformed = true;
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

QString ClipboardRecord::localizedPreview() const
{
    if (kind == ClipboardKind::image && preview.startsWith(copiedImage)) {
        // The title, the separator and the size are parts of their own: the size stays
        // "320 × 200" left to right, and the separator takes the direction of the text
        // around it, so a right-to-left title keeps title • size in reading order.
        const QString rest = preview.mid(copiedImage.size());
        const QString separator = QString::fromUtf8(" • ");
        if (rest.startsWith(separator))
            return localizedText(copiedImage) + separator + QChar(0x2066) + rest.mid(separator.size()) + QChar(0x2069);
        return localizedText(copiedImage) + QChar(0x2068) + rest + QChar(0x2069);
    }
    if (kind == ClipboardKind::image && preview.isEmpty())
        return localizedText(copiedImage);
    if (!preview.isEmpty())
        return preview;
    return localizedText(title(kind));
}

QString ClipboardRecordDecodingError::description() const
{
    return QStringLiteral("The clipboard history could not be read because a record is malformed: %1.").arg(detail);
}

nlohmann::ordered_json encodeRecord(const ClipboardRecord& record)
{
    nlohmann::ordered_json object;
    object["id"] = uuidText(record.id).toStdString();
    object["kind"] = rawValue(record.kind).toStdString();
    object["preview"] = record.preview.toStdString();
    object["createdAt"] = record.createdAt.secondsSinceReferenceDate;
    if (record.dataFile)
        object["dataFile"] = record.dataFile->toStdString();
    object["isPinned"] = record.isPinned;
    if (record.sourceApp)
        object["sourceApp"] = record.sourceApp->toStdString();
    return object;
}

Expected<ClipboardRecord, ClipboardRecordDecodingError> decodeRecord(const json& object)
{
    if (!object.is_object())
        return decodingFailure(QStringLiteral("a history entry is not a JSON object"));
    for (const char* key : {"id", "kind", "preview", "createdAt", "isPinned"})
        if (!object.contains(key))
            return decodingFailure(QStringLiteral("the key \u201C%1\u201D is missing").arg(QLatin1String(key)));

    ClipboardRecord record;
    const json& id = object["id"];
    const auto uuid = id.is_string() ? parseUuidText(QString::fromStdString(id.get<std::string>())) : std::nullopt;
    if (!uuid)
        return decodingFailure(QStringLiteral("\u201Cid\u201D is not a UUID"));
    record.id = *uuid;

    const json& kind = object["kind"];
    const auto parsedKind = kind.is_string() ? clipboardKindFromRawValue(QString::fromStdString(kind.get<std::string>()))
                                             : std::nullopt;
    if (!parsedKind)
        return decodingFailure(QStringLiteral("\u201Ckind\u201D is not text, richText or image"));
    record.kind = *parsedKind;

    if (!object["preview"].is_string())
        return decodingFailure(QStringLiteral("\u201Cpreview\u201D is not a string"));
    record.preview = QString::fromStdString(object["preview"].get<std::string>());

    if (!object["createdAt"].is_number())
        return decodingFailure(QStringLiteral("\u201CcreatedAt\u201D is not a number"));
    record.createdAt = Timestamp{object["createdAt"].get<double>()};
    if (!record.createdAt.isSupported())
        return decodingFailure(QStringLiteral("\u201CcreatedAt\u201D is not a date in the years 1 to 9999"));

    if (!object["isPinned"].is_boolean())
        return decodingFailure(QStringLiteral("\u201CisPinned\u201D is not a Boolean"));
    record.isPinned = object["isPinned"].get<bool>();

    bool malformed = false;
    record.dataFile = optionalString(object, "dataFile", &malformed);
    if (malformed)
        return decodingFailure(QStringLiteral("\u201CdataFile\u201D is not a string"));
    record.sourceApp = optionalString(object, "sourceApp", &malformed);
    if (malformed)
        return decodingFailure(QStringLiteral("\u201CsourceApp\u201D is not a string"));
    return record;
}

namespace {

// Appends a JSON string exactly as the JSON library writes it (no ASCII escaping;
// quote, backslash and control characters escaped).
void appendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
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

} // namespace

QByteArray encodeHistoryIndex(const std::vector<ClipboardRecord>& records)
{
    // Written directly rather than through a JSON tree: the index is rewritten on every
    // save and holds thousands of records. The bytes equal encodeRecord()'s dump.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(records.size()) * 320 + 2);
    out.append('[');
    bool first = true;
    for (const ClipboardRecord& record : records) {
        if (!first)
            out.append(',');
        first = false;
        out.append("{\"id\":\"");
        out.append(uuidText(record.id).toLatin1());
        out.append("\",\"kind\":\"");
        out.append(rawValue(record.kind).toLatin1());
        out.append("\",\"preview\":");
        appendJsonString(out, record.preview);
        out.append(",\"createdAt\":");
        out.append(json(record.createdAt.secondsSinceReferenceDate).dump());
        if (record.dataFile) {
            out.append(",\"dataFile\":");
            appendJsonString(out, *record.dataFile);
        }
        out.append(record.isPinned ? ",\"isPinned\":true" : ",\"isPinned\":false");
        if (record.sourceApp) {
            out.append(",\"sourceApp\":");
            appendJsonString(out, *record.sourceApp);
        }
        out.append('}');
    }
    out.append(']');
    return out;
}

Expected<std::vector<ClipboardRecord>, ClipboardRecordDecodingError> decodeHistoryIndex(const QByteArray& bytes)
{
    const json parsed = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return decodingFailure(QStringLiteral("the index is not valid JSON"));
    if (!parsed.is_array())
        return decodingFailure(QStringLiteral("the index is not a JSON array"));
    std::vector<ClipboardRecord> records;
    records.reserve(parsed.size());
    for (const auto& element : parsed) {
        auto record = decodeRecord(element);
        if (!record)
            return unexpected(record.error());
        records.push_back(std::move(record.value()));
    }
    return records;
}

size_t qHash(const ClipboardRecord& record, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, record.id);
    seed = combine(seed, rawValue(record.kind));
    seed = combine(seed, record.preview);
    seed = combine(seed, record.createdAt.secondsSinceReferenceDate);
    seed = combine(seed, record.dataFile.has_value() ? 1 : 0);
    if (record.dataFile)
        seed = combine(seed, *record.dataFile);
    seed = combine(seed, record.isPinned);
    seed = combine(seed, record.sourceApp.has_value() ? 1 : 0);
    if (record.sourceApp)
        seed = combine(seed, *record.sourceApp);
    return seed;
}

} // namespace kelmar
