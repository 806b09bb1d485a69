#include "history/clipboard_record_preview.h"

#include <mutex>

namespace kelmar {

struct ClipboardRecordPreview::Shared final {
    QByteArray source; // the text's UTF-8, or the index it was read from
    qsizetype offset = 0;
    qsizetype size = 0;
    bool decoded = false; // made from a string: `text` is set and never changes
    mutable std::once_flag decodeOnce;
    mutable QString text;
};

ClipboardRecordPreview::ClipboardRecordPreview(const QString& text)
{
    if (text.isEmpty())
        return;
    auto shared = std::make_shared<Shared>();
    shared->source = text.toUtf8();
    shared->size = shared->source.size();
    shared->decoded = true;
    shared->text = text;
    shared_ = std::move(shared);
}

ClipboardRecordPreview ClipboardRecordPreview::fromStrictUtf8(const QByteArray& source, qsizetype offset, qsizetype size)
{
    ClipboardRecordPreview preview;
    if (size == 0)
        return preview;
    auto shared = std::make_shared<Shared>();
    shared->source = source;
    shared->offset = offset;
    shared->size = size;
    preview.shared_ = std::move(shared);
    return preview;
}

const QString& ClipboardRecordPreview::text() const
{
    static const QString empty;
    if (!shared_)
        return empty;
    const Shared& shared = *shared_;
    if (!shared.decoded)
        std::call_once(shared.decodeOnce, [&shared] { shared.text = QString::fromUtf8(QByteArrayView(shared.source).sliced(shared.offset, shared.size)); });
    return shared.text;
}

QByteArrayView ClipboardRecordPreview::utf8() const
{
    if (!shared_)
        return {};
    return QByteArrayView(shared_->source).sliced(shared_->offset, shared_->size);
}

size_t qHash(const ClipboardRecordPreview& preview, size_t seed) noexcept
{
    return qHash(preview.utf8(), seed);
}

} // namespace kelmar
