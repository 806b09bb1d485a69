#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelmar {

// Where the Help & Support links lead: the publisher's support web page, its support
// e-mail address and its chat link, set when the program is built (KELMAR_SUPPORT_WEB_PAGE,
// KELMAR_SUPPORT_EMAIL, KELMAR_SUPPORT_CHAT). A value that is missing or not valid counts
// as not set up, and its link says so instead of opening anything.
struct ClipboardSupportDestinations final {
    std::optional<QUrl> webPage;
    std::optional<QString> email;
    std::optional<QUrl> whatsApp;

    // The values of this build, checked once.
    static const ClipboardSupportDestinations& configured();

    // An https address with a host; nothing otherwise.
    static std::optional<QUrl> webAddress(const QString& text);
    // A plain address "name@domain" (no blanks, no characters that would add headers or
    // recipients to a mail link); nothing otherwise.
    static std::optional<QString> emailAddress(const QString& text);
    // The mail link of an address.
    static QUrl mailLink(const QString& address);
};

} // namespace kelmar
