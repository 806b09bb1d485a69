#include "history/clipboard_record_preview.h"

#include <mutex>

namespace kelmar {

struct ClipboardRecordPreview::Shared final {
    const char* utf8 = nullptr; // kept alive by whoever owns this
    qsizetype size = 0;
    bool decoded = false; // made from a string: `text` is set and never changes
    mutable std::once_flag decodeOnce;
    mutable QString text;
};

namespace {

struct OwnedPreview final {
    QByteArray utf8;
    ClipboardRecordPreview::Shared shared;
};

} // namespace

struct ClipboardRecordPreviewBatch::Block final {
    QByteArray source;
    std::size_t capacity = 0;
    std::unique_ptr<ClipboardRecordPreview::Shared[]> previews;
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
    if (used_ == block_->capacity)
        return ClipboardRecordPreview(QString::fromUtf8(utf8));
    ClipboardRecordPreview::Shared& shared = block_->previews[used_++];
    shared.utf8 = utf8.data();
    shared.size = utf8.size();
    return ClipboardRecordPreview(std::shared_ptr<const ClipboardRecordPreview::Shared>(block_, &shared));
}

} // namespace kelmar
