/*
 * Checks that ownPayloadName accepts only names made of uuidText of an identifier, a dot and one
 * of the three payload extensions, returning that identifier and the extension's one-letter key.
 * The string and byte overloads must give equal results. A list of near misses must be refused by
 * both overloads.
 */
#include "history/clipboard_payload_name.h"

#include "platform/uuid_text.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// A payload file's name gives back the identifier and extension it was made from, read
// from a string or from a directory entry's bytes alike; any other name gives nothing.
TEST(ClipboardPayloadName, ReadsTheIdentifierAndExtensionOfTheNamesThisStoreGives)
{
    const QUuid ids[] = {QUuid::fromString(u"00000000-0000-0000-0000-000000000000"_s),
                         QUuid::fromString(u"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"_s),
                         QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s), QUuid::createUuid()};
    for (const QUuid& id : ids) {
        // Each extension's key is its first letter, so "txt" must read back as 't', "rtf" as 'r'
        // and "png" as 'p'.
        for (const auto& [extension, key] : {std::pair{"txt", 't'}, std::pair{"rtf", 'r'}, std::pair{"png", 'p'}}) {
            const QString name = uuidText(id) + u'.' + QLatin1StringView(extension);
            SCOPED_TRACE(name.toStdString());
            const auto fromText = ownPayloadName(QStringView(name));
            // Latin-1 bytes stand in for a directory entry's name; every character of these names
            // is ASCII.
            const auto fromBytes = ownPayloadName(QByteArrayView(name.toLatin1()));
            ASSERT_TRUE(fromText && fromBytes);
            EXPECT_EQ(fromText->id, id);
            EXPECT_EQ(fromText->extension, key);
            // Comparing the whole results, not just the fields checked above, makes the two
            // overloads agree on everything they return.
            EXPECT_EQ(*fromText, *fromBytes);
        }
    }
    const QString id = uuidText(QUuid::createUuid());
    // Each name differs from a valid one in one way: lowercase hex digits, an uppercase extension,
    // an unknown extension, a second extension, braces, a non-hex last digit, the first hyphen
    // replaced, no dot, no identifier, or nothing at all.
    for (const QString& name : {id.toLower() + u".txt"_s, id + u".TXT"_s, id + u".jpg"_s, id + u".txt.bak"_s,
                                u"{"_s + id + u"}.txt"_s, id.left(35) + u"G.txt"_s, QString(id).replace(8, 1, u'_') + u".txt"_s,
                                id + u"txt"_s, u"notes.txt"_s, QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ownPayloadName(QStringView(name)));
        EXPECT_FALSE(ownPayloadName(QByteArrayView(name.toUtf8())));
    }
}

} // namespace
} // namespace kelmar
