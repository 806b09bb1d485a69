// Lines a second start of the program sends the running one over the per-user socket.
// Properties: a line that parses encodes (when short enough) to a line that parses to
// the same message; and any message built from the input's URLs (split at zero bytes)
// that encodes, parses back unchanged.

#include "fuzz_support.h"

#include "platform/single_instance_message.h"

namespace {

using kelmar::SingleInstanceMessage;

void checkRoundTrip(const SingleInstanceMessage& message)
{
    const auto line = message.encoded();
    if (!line)
        return;
    FUZZ_CHECK(line->endsWith('\n'));
    FUZZ_CHECK(line->size() <= SingleInstanceMessage::maximumLength);
    const auto back = SingleInstanceMessage::parse(QByteArrayView(*line).chopped(1));
    FUZZ_CHECK(bool(back));
    FUZZ_CHECK(*back == message);
}

} // namespace

KELMAR_FUZZ_HARNESS(single_instance_message)
{
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    if (const auto message = SingleInstanceMessage::parse(bytes))
        checkRoundTrip(*message);

    QStringList urls;
    for (const QByteArray& part : bytes.split('\0'))
        urls.append(QString::fromUtf8(part));
    checkRoundTrip(SingleInstanceMessage::open(urls));
    return 0;
}
