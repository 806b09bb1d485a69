#include "history/clipboard_record_preview.h"

#include <mutex>

#include <string.h>

namespace kelmar {

struct ClipboardRecordPreview::Shared final {
    const char* utf8 = nullptr; // kept alive by whoever owns this
    qsizetype size = 0;
    const void* batch = nullptr; // the batch's block, for a preview pointing into one; else null
    bool decoded = false; // made from a string: `text` is set and never changes
    mutable std::once_flag decodeOnce;
    mutable QString text;
};

namespace {

// Overwrites a text's bytes when this is their only holder (another holder's copy is that
// holder's to drop): a removed item's text is not left behind in freed memory.
void wipe(QString& text)
{
    if (!text.isEmpty() && text.isDetached())
        explicit_bzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
}

struct OwnedPreview final {
    QByteArray utf8;
    ClipboardRecordPreview::Shared shared;

    ~OwnedPreview()
    {
        wipe(utf8);
        wipe(shared.text);
    }
};

} // namespace

struct ClipboardRecordPreviewBatch::Block final {
    QByteArray source;
    std::size_t capacity = 0;
    std::unique_ptr<ClipboardRecordPreview::Shared[]> previews;
    std::size_t used = 0;

    ~Block()
    {
        for (std::size_t i = 0; i < used; ++i)
            wipe(previews[i].text);
        wipe(source);
    }
};

ClipboardRecordPreview::ClipboardRecordPreview(const QString& text)
{
    if (text.isEmpty())
        return;
    auto owned = std::make_shared<OwnedPreview>();
    owned->utf8 = text.toUtf8();
    owned->shared.utf8 = owned->utf8.constData();
    owned->shared.size = owned->utf8.size();
    owned->shared.decoded = true;
    owned->shared.text = text;
    shared_ = std::shared_ptr<const Shared>(owned, &owned->shared);
}

const QString& ClipboardRecordPreview::text() const
{
    static const QString empty;
    if (!shared_)
        return empty;
    const Shared& shared = *shared_;
    if (!shared.decoded)
        std::call_once(shared.decodeOnce, [&shared] { shared.text = QString::fromUtf8(shared.utf8, shared.size); });
    return shared.text;
}

QByteArrayView ClipboardRecordPreview::utf8() const
{
    return shared_ ? QByteArrayView(shared_->utf8, shared_->size) : QByteArrayView();
}

ClipboardRecordPreview ClipboardRecordPreview::ownCopy() const
{
    if (!shared_ || !shared_->batch)
        return *this;
    // The bytes only: the text is still made when first read, as for a preview in a batch.
    auto owned = std::make_shared<OwnedPreview>();
    owned->utf8 = QByteArray(shared_->utf8, shared_->size);
    owned->shared.utf8 = owned->utf8.constData();
    owned->shared.size = owned->utf8.size();
    return ClipboardRecordPreview(std::shared_ptr<const Shared>(owned, &owned->shared));
}

const void* ClipboardRecordPreview::batch() const
{
    return shared_ ? shared_->batch : nullptr;
}

std::size_t ClipboardRecordPreview::batchSize(const void* batch)
{
    return batch ? static_cast<const ClipboardRecordPreviewBatch::Block*>(batch)->used : 0;
}

size_t qHash(const ClipboardRecordPreview& preview, size_t seed) noexcept
{
    return qHash(preview.utf8(), seed);
}

ClipboardRecordPreviewBatch::ClipboardRecordPreviewBatch(const QByteArray& source, std::size_t capacity)
    : block_(std::make_shared<Block>())
{
    block_->source = source;
    block_->capacity = capacity;
    block_->previews = std::make_unique<ClipboardRecordPreview::Shared[]>(capacity);
}

ClipboardRecordPreview ClipboardRecordPreviewBatch::preview(qsizetype offset, qsizetype size)
{
    const QByteArrayView utf8 = QByteArrayView(block_->source).sliced(offset, size);
    if (utf8.isEmpty())
        return {};
    if (block_->used == block_->capacity)
        return ClipboardRecordPreview(QString::fromUtf8(utf8));
    ClipboardRecordPreview::Shared& shared = block_->previews[block_->used++];
    shared.utf8 = utf8.data();
    shared.size = utf8.size();
    shared.batch = block_.get();
    return ClipboardRecordPreview(std::shared_ptr<const ClipboardRecordPreview::Shared>(block_, &shared));
}

} // namespace kelmar
