#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <memory>

namespace kelmar {

// The one-line text a history item shows. Held as UTF-8; an item read from the index
// keeps pointing into the index's bytes and becomes a string only when something reads
// it, so a history of thousands of items starts without making thousands of strings
// that no row shows yet. Copies share everything; reading is safe from any thread.
class ClipboardRecordPreview final {
public:
    struct Shared;

    ClipboardRecordPreview() = default;
    ClipboardRecordPreview(const QString& text); // NOLINT(google-explicit-constructor): a preview is set from a text
    ClipboardRecordPreview(const char* utf8) : ClipboardRecordPreview(QString::fromUtf8(utf8)) {} // NOLINT
    ClipboardRecordPreview(const char16_t* text) : ClipboardRecordPreview(QString::fromUtf16(text)) {} // NOLINT

    const QString& text() const;
    operator const QString&() const { return text(); } // NOLINT(google-explicit-constructor)
    QByteArrayView utf8() const;
    bool isEmpty() const { return utf8().isEmpty(); }

    // The same text held on its own, sharing no index's bytes.
    ClipboardRecordPreview ownCopy() const;
    // The batch whose bytes this preview shares (null for one holding its text itself),
    // and how many previews that batch made: fewer of them in use than it made means
    // items were removed, whose texts stay in the shared bytes.
    const void* batch() const;
    static std::size_t batchSize(const void* batch);

    friend bool operator==(const ClipboardRecordPreview& a, const ClipboardRecordPreview& b) { return a.utf8() == b.utf8(); }
    friend bool operator==(const ClipboardRecordPreview& a, const QString& b) { return a.text() == b; }
    friend bool operator==(const QString& a, const ClipboardRecordPreview& b) { return a == b.text(); }
    friend bool operator==(const ClipboardRecordPreview& a, QLatin1StringView b) { return a.text() == b; }
    friend bool operator==(const ClipboardRecordPreview& a, const char16_t* b) { return a.text() == QStringView(b); }
    friend bool operator==(const ClipboardRecordPreview& a, const char* b) { return a.text() == QString::fromUtf8(b); }

private:
    friend class ClipboardRecordPreviewBatch;
    explicit ClipboardRecordPreview(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<const Shared> shared_;
};

size_t qHash(const ClipboardRecordPreview& preview, size_t seed = 0) noexcept;

// The previews of one index read: they point into its bytes and share one allocation,
// which stay as long as any of them does. When the last of them goes, the bytes (every
// item's text, as read) and the texts decoded from them are wiped before they are freed.
class ClipboardRecordPreviewBatch final {
public:
    ClipboardRecordPreviewBatch(const QByteArray& source, std::size_t capacity);

    // `size` bytes of strict UTF-8 at `offset` in the source.
    ClipboardRecordPreview preview(qsizetype offset, qsizetype size);

private:
    friend class ClipboardRecordPreview;
    struct Block;
    std::shared_ptr<Block> block_;
};

} // namespace kelmar
