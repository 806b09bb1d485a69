/*
 * Supplies the two built-in legal texts and the pairs of contact sentences that fill their "%@"
 * placeholder. Each document function returns one English literal wrapped in KELMAR_TEXT, and that
 * literal is also its translation key. ClipboardLegalView picks a document together with its
 * matching contact pair, translates both, and inserts the chosen sentence into the document. For
 * that to work, each document keeps exactly one "%@", at the point where the contact sentence
 * belongs.
 */
#include "settings/clipboard_legal_documents.h"

#include "platform/localized_text.h"

namespace kelmar::ClipboardLegalDocuments {

// The "%@" that ends section 10 takes one of privacyPolicyContact's sentences. The whole literal
// is the translation key, so any change to its wording, spacing or line feeds also changes the key
// that the translation tables must carry.
QString privacyPolicy()
{
    // The adjacent literals join at compile time into one string. Line breaks occur only where
    // "\n" is written, not where the source lines wrap, so a missing trailing space between two
    // pieces would fuse two words in both the text and the key.
    return KELMAR_TEXT(
        "Privacy Policy\n"
        "Updated October 19, 2026\n"
        "\n"
        "1. Scope\n"
        "This notice covers Kelmar Clipboard History on Linux: how it captures your clipboard, what it keeps on this "
        "computer, and the optional Google Drive backup.\n"
        "\n"
        "2. Information processed\n"
        "While monitoring runs, the app saves copied plain text, rich text and images, each with an identifier, the time "
        "of the copy, a short preview, its pin state and the name of the app it came from. Videos and other copied files "
        "are not saved.\n"
        "\n"
        "3. Local processing and storage\n"
        "The history is kept in your data folder ($XDG_DATA_HOME/com.kelmar.clipboard, usually ~/.local/share), sealed "
        "with AES-256-GCM under a key held in your desktop's Secret Service keyring. Preferences are kept in "
        "~/.config/com.kelmar.clipboard. The storage total in Settings counts the sealed files and the history index.\n"
        "\n"
        "4. Capture controls\n"
        "You can pause monitoring, choose which kinds of content are saved, and skip copies that password managers and "
        "other apps mark as concealed or transient. Those marks are set by other apps, so some private copies may not "
        "carry them.\n"
        "\n"
        "5. Optional Google account connection\n"
        "Nothing leaves this computer unless you turn on the Kelmar account or the Google Drive backup. If you connect "
        "Google Drive, sign-in uses Google's authorization with PKCE, the refresh token is kept in the Secret Service "
        "keyring, and the account's e-mail address is shown in Settings.\n"
        "\n"
        "6. Cloud backup and cross-device use\n"
        "With the Google Drive backup on, your history is copied to the file \"Kelmar Clipboard History Backup.json\" in "
        "your own Drive, merged with the backups of your other computers, and kept in step automatically if you allow "
        "it.\n"
        "\n"
        "7. Protection and limitations\n"
        "Connections use TLS. The backup file in your Drive is not sealed with this computer's key: it is protected by "
        "your Google account, not by the app.\n"
        "\n"
        "8. Retention and deletion\n"
        "The item limit and the optional 30-day cleanup remove old unpinned items; pinned items stay until you remove "
        "them. Deletions are passed on to the backup. Disconnecting Google Drive removes its token from this computer "
        "but leaves the backup file in your Drive.\n"
        "\n"
        "9. Other network features and support\n"
        "Update checks and the tools catalog contact the publisher's release server, and support links open in your "
        "browser or mail app. These contacts send no clipboard content.\n"
        "\n"
        "10. Your choices and questions\n"
        "You can change every setting above at any time, clear the history, or remove the app together with its data "
        "folder. %@");
}

// withAddress is used when the build has a support e-mail address, which replaces its own "%@";
// the policy then ends, for example, "…with its data folder. Questions: <address>.".
// withoutAddress is used unchanged when there is no address.
ContactSentence privacyPolicyContact()
{
    return {KELMAR_TEXT("Questions: %@."), KELMAR_TEXT("For questions, contact the publisher of this build.")};
}

// These sentences open section 12 of the terms and are followed by "Describe the problem…". That
// is why each one is a complete sentence ending in a full stop.
ContactSentence termsAndConditionsContact()
{
    return {KELMAR_TEXT("Write to %@."), KELMAR_TEXT("Contact the publisher of this build.")};
}

// Follows the same scheme as privacyPolicy, except that the "%@" stands at the start of the last
// section's paragraph rather than at its end.
QString termsAndConditions()
{
    return KELMAR_TEXT(
        "Terms and Conditions\n"
        "Updated October 17, 2026\n"
        "\n"
        "1. Application and scope\n"
        "These terms cover your use of Kelmar Clipboard History. Services you connect, such as Google Drive, keep their "
        "own terms.\n"
        "\n"
        "2. Permitted use\n"
        "Use the app lawfully and only with content you are allowed to copy and keep.\n"
        "\n"
        "3. Your content\n"
        "You keep all rights in what you copy. The app processes it only to save and show your history and, if you turn "
        "it on, to back it up.\n"
        "\n"
        "4. Accounts and authorization\n"
        "Connecting a Kelmar account or Google Drive is optional. You are responsible for the accounts you connect and "
        "for keeping access to them safe.\n"
        "\n"
        "5. Supported content and settings\n"
        "The app saves plain text, rich text and images. It does not promise to capture every copy or every format.\n"
        "\n"
        "6. Retention and backups\n"
        "The item limit and the cleanup settings remove history. Sync is not a guaranteed archive: keep separate copies "
        "of anything important.\n"
        "\n"
        "7. Privacy and sensitive information\n"
        "The Privacy Policy explains what is stored. Apps do not always mark private copies, so pause monitoring before "
        "copying sensitive data.\n"
        "\n"
        "8. Changes, compatibility and third parties\n"
        "Changes to Linux desktops, to Google's interfaces or to catalog tools may affect features without notice.\n"
        "\n"
        "9. Availability and responsibility\n"
        "The app is provided as it is, without a promise of uninterrupted or error-free operation, as far as the law "
        "allows.\n"
        "\n"
        "10. Ending use\n"
        "You can stop using the app at any time. Uninstalling leaves your history and preferences until you delete their "
        "folders, and a backup stays in your Drive until you remove it.\n"
        "\n"
        "11. Updates to these documents\n"
        "The date line at the top identifies the version of these terms.\n"
        "\n"
        "12. Contact\n"
        "%@ Describe the problem and your system; never send passwords or clipboard content you want to keep "
        "private.");
}

} // namespace kelmar::ClipboardLegalDocuments
