/*
 * Builds a sealed clipboard history on disk without going through the model. writeGeneratedHistory
 * draws each item's kind from the mix, makes its payload with sentence or smallPng, and seals it
 * into its own file in the history folder. It keeps the records in memory and seals one index of
 * all of them as history.json at the end. The generator has a fixed seed, so kinds, texts and
 * image sizes repeat from run to run while ids and timestamps do not. Any failed write stops the
 * process with qFatal.
 */
#pragma once

// A sealed history written straight into the current data folder, for benchmarks that
// need thousands of items without saving the index once per item.
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "history/clipboard_record.h"
#include "history/clipboard_secure_storage.h"
#include "platform/uuid_text.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QStringList>

#include <iterator>
#include <vector>

namespace kelmar::bench {

// What a generated history is made of, in tenths and extents.
struct GeneratedHistoryMix {
    int textTenths = 7;     // plain texts; rich texts up to textTenths + richTextTenths
    int richTextTenths = 2; // the rest are images
    // Must not be zero, since it divides the item index; item 0 is always pinned.
    int pinEvery = 500;     // every n-th item is pinned
    // Both extras must be above zero, because QRandomGenerator::bounded requires a positive bound.
    int imageExtraWidth = 48;
    int imageExtraHeight = 48;
};

// Joins wordCount words drawn uniformly from the list, separated by single spaces; a count of zero
// gives an empty string. The accented words put multi-byte UTF-8 into previews and payloads.
inline QString sentence(QRandomGenerator& random, int wordCount)
{
    static const char* const words[] = {
        "clipboard", "history", "lorem",  "ipsum",    "dolor",     "sit",      "amet",    "report",
        "meeting",   "invoice", "Zürich", "naïve",    "function",  "return",   "value",   "quarterly",
        "schedule",  "address", "password", "release", "notes",    "draft",    "summary", "total"};
    QStringList parts;
    for (int i = 0; i < wordCount; ++i)
        parts.append(QString::fromUtf8(words[random.bounded(int(std::size(words)))]));
    return parts.join(QLatin1Char(' '));
}

inline QByteArray smallPng(QRandomGenerator& random, int extraWidth, int extraHeight)
{
    // With the default extras, width is 48 to 95 and height is 32 to 79.
    QImage image(48 + random.bounded(extraWidth), 32 + random.bounded(extraHeight), QImage::Format_RGB32);
    image.fill(QColor::fromRgb(random.generate()));
    // Scatters random pixels on a grid of every third column and every fourth row, so the PNG does
    // not shrink to one flat colour.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 3)
            image.setPixel(x, y, random.generate());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes a sealed history of this many items, newest first, one minute apart.
inline void writeGeneratedHistory(int size, const GeneratedHistoryMix& mix)
{
    const QString folder = ClipboardModel::historyFolder();
    QDir().mkpath(folder);
    // A fixed seed makes the draws repeat across runs.
    QRandomGenerator random(20240101);
    std::vector<ClipboardRecord> records;
    records.reserve(size_t(size));
    // Item i is stamped i minutes before now, so index 0 is the newest.
    const double now = Timestamp::now().secondsSinceReferenceDate;
    for (int i = 0; i < size; ++i) {
        ClipboardRecord record{QUuid::createUuid(), ClipboardKind::text, {}, Timestamp{now - 60.0 * i},
                               std::nullopt, i % mix.pinEvery == 0, QStringLiteral("Text Editor")};
        QByteArray payload;
        // With the default mix, a draw of 0–6 gives plain text, 7–8 rich text and 9 an image.
        const int pick = random.bounded(10);
        if (pick < mix.textTenths) {
            // Between 5 and 204 words.
            const QString text = sentence(random, 5 + random.bounded(200));
            record.preview = ClipboardCapture::clean(text);
            payload = text.toUtf8();
        } else if (pick < mix.textTenths + mix.richTextTenths) {
            record.kind = ClipboardKind::richText;
            const QString text = sentence(random, 5 + random.bounded(120));
            record.preview = ClipboardCapture::clean(text);
            // Inserts the text unescaped into a minimal RTF document.
            payload = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 " + text.toUtf8() + "\\par}";
        } else {
            record.kind = ClipboardKind::image;
            payload = smallPng(random, mix.imageExtraWidth, mix.imageExtraHeight);
            // Decodes the PNG again to put its actual size in the preview.
            const QImage image = QImage::fromData(payload);
            record.preview = QStringLiteral("Copied image \u2022 %1 \u00D7 %2").arg(image.width()).arg(image.height());
        }
        // The file name is the id's text plus an extension chosen by kind.
        record.dataFile = uuidText(record.id) + QLatin1Char('.') + payloadExtension(record.kind);
        if (!ClipboardSecureStorage::write(payload, folder + QLatin1Char('/') + *record.dataFile))
            qFatal("could not write a payload");
        records.push_back(std::move(record));
    }
    // The index is sealed once, after every payload file exists.
    if (!ClipboardSecureStorage::write(encodeHistoryIndex(records), folder + QStringLiteral("/history.json")))
        qFatal("could not write the index");
}

} // namespace kelmar::bench
