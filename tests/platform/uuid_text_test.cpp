/*
 * Checks that uuidText writes a QUuid as upper-case hex in the hyphenated 8-4-4-4-12 form with no
 * braces, and that parseUuidText accepts only that form. The letters may be in any case. Any other
 * input gives an empty optional.
 */
#include "platform/uuid_text.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(UuidText, ParsesThePlainFormInEitherCaseAndNothingElse)
{
    const QUuid id = QUuid::fromString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_s);
    EXPECT_EQ(uuidText(id), u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);
    for (const QString& text : {u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_s,
                                u"6f9619FF-8b86-D011-b42d-00C04FC964ff"_s})
        EXPECT_EQ(parseUuidText(text), std::optional<QUuid>(id)) << text.toStdString();
    // Each of these must fail: empty, braced, unhyphenated, one digit short or over, a non-hex
    // letter, a wrong or misplaced separator, a leading space, and the Arabic-Indic digit U+0661
    // standing where a hex digit belongs.
    for (const QString& text :
         {QString(), u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"_s, u"6F9619FF8B86D011B42D00C04FC964FF"_s,
          u"6F9619FF-8B86-D011-B42D-00C04FC964F"_s, u"6F9619FF-8B86-D011-B42D-00C04FC964FFF"_s,
          u"6F9619FG-8B86-D011-B42D-00C04FC964FF"_s, u"6F9619FF-8B86+D011-B42D-00C04FC964FF"_s,
          u" 6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, u"6F9619FF-8B86-D011-B42D-00C04FC964F\u0661"_s,
          u"6F9619FF_8B86-D011-B42D-00C04FC964FF"_s})
        EXPECT_FALSE(parseUuidText(text)) << text.toStdString();
}

} // namespace
} // namespace kelmar
