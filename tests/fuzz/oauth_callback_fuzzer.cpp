// The request that reaches the sign-in's loopback listener: the browser's redirect after
// the consent page, or whatever else any local process sends to the port.
// Properties: only a UTF-8 request whose request line has a target with a query is read;
// a state and code put into a redirect read back exactly (the input split at its first
// zero byte gives them); the answer page never carries markup from the text it shows.

#include "fuzz_support.h"

#include "drive/drive_file_client.h"
#include "drive/google_oauth.h"

#include <QStringDecoder>

namespace {

using namespace kelmar;

qsizetype markupCount(const QByteArray& page)
{
    return page.count('<');
}

} // namespace

KELMAR_FUZZ_HARNESS(oauth_callback)
{
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const auto callback = GoogleOAuth::parseCallbackRequest(bytes);
    if (callback) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        FUZZ_CHECK(!decoder.hasError());
        FUZZ_CHECK(text.section(QStringLiteral("\r\n"), 0, 0).contains(QLatin1Char('?')));
    }

    static const qsizetype templateMarkup = markupCount(GoogleOAuth::responsePage(QString(), QStringLiteral("en"), Qt::LeftToRight));
    FUZZ_CHECK(markupCount(GoogleOAuth::responsePage(QString::fromUtf8(bytes), QStringLiteral("en"), Qt::LeftToRight)) == templateMarkup);

    // A redirect that carries a state and a code, as the browser sends it.
    const qsizetype split = bytes.indexOf('\0');
    if (split < 0)
        return 0;
    const auto state = strictUtf8(bytes.left(split));
    const auto code = strictUtf8(bytes.mid(split + 1));
    if (!state || !code)
        return 0;
    const QByteArray redirect = "GET /oauth2redirect?" + encodedQueryItem(QStringLiteral("state"), *state).toUtf8() + '&'
        + encodedQueryItem(QStringLiteral("code"), *code).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto read = GoogleOAuth::parseCallbackRequest(redirect);
    FUZZ_CHECK(bool(read));
    FUZZ_CHECK(read->state == *state);
    FUZZ_CHECK(read->code == *code);
    FUZZ_CHECK(!read->error);
    return 0;
}
