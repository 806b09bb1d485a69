// Each kind's engine handler: the row a kind gets is its own, and what it writes back to
// the clipboard, reads as text and rebuilds from a lost index.
#include "history/clipboard_kind_handler.h"

#include "encoded_image.h"
#include "history/clipboard_capture.h"
#include "history/rtf_plain_text.h"
#include "platform/pasteboard.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

QStringList formatsOf(const PasteboardContent& content)
{
    QStringList formats;
    for (const auto& [type, bytes] : content.data)
        formats << type;
    return formats;
}

TEST(ClipboardKindHandler, EveryKindHasARowOfItsOwn)
{
    for (const ClipboardKind kind : allClipboardKinds) {
        const ClipboardKindHandler& handler = handlerFor(kind);
        EXPECT_EQ(handler.kind, kind) << rawValue(kind).toStdString();
        EXPECT_EQ(handler.payloadExtension(), payloadExtension(kind));
        EXPECT_EQ(handler.copiesBack(), isCapturedKind(kind));
    }
}

TEST(ClipboardKindHandler, WhatEachKindWritesBackReadsAndRebuilds)
{
    const QByteArray rtf = R"({\rtf1\ansi Hello {\b bold}\par})";
    const QByteArray png = testing::pngOfWidth(12);

    // Text: the payload as strict UTF-8, or the preview when there is no payload file.
    const ClipboardKindHandler& text = handlerFor(ClipboardKind::text);
    const auto plain = text.copyBackContent(QByteArray("caf\xC3\xA9"), u"preview"_s);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, u"café"_s);
    EXPECT_TRUE(plain->data.empty());
    EXPECT_EQ(text.copyBackContent(std::nullopt, u"all preview"_s)->text, u"all preview"_s);
    EXPECT_FALSE(text.copyBackContent(QByteArray("\xFF\xFE broken"), u"preview"_s)) << "not UTF-8: not copied";
    EXPECT_EQ(text.plainText("line"), u"line"_s);
    EXPECT_EQ(text.recoveredPreview("  spaced\n"), ClipboardCapture::clean(u"  spaced\n"_s));

    // Rich text: the RTF under both of its types, with its plain text.
    const ClipboardKindHandler& rich = handlerFor(ClipboardKind::richText);
    const auto formatted = rich.copyBackContent(rtf, {});
    ASSERT_TRUE(formatted);
    EXPECT_EQ(formatsOf(*formatted), (QStringList{QString::fromLatin1(PasteboardType::rtf),
                                                  QString::fromLatin1(PasteboardType::rtfAlternative)}));
    EXPECT_EQ(formatted->data.front().second, rtf);
    ASSERT_TRUE(formatted->text);
    EXPECT_EQ(formatted->text, rtfPlainText(rtf));
    EXPECT_TRUE(formatted->text->contains(u"Hello bold"_s)) << formatted->text->toStdString();
    EXPECT_FALSE(rich.copyBackContent(std::nullopt, u"preview"_s)) << "no payload file: nothing to copy";
    EXPECT_EQ(rich.plainText(rtf), formatted->text);
    EXPECT_EQ(rich.recoveredPreview(R"({\rtf1\ansi \par})"), u"Formatted text"_s);

    // Image: the PNG, offered as PNG and decoded for the other picture types.
    const ClipboardKindHandler& image = handlerFor(ClipboardKind::image);
    const auto picture = image.copyBackContent(png, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(formatsOf(*picture), QStringList{QString::fromLatin1(PasteboardType::png)});
    EXPECT_EQ(picture->imageBytes, png);
    EXPECT_FALSE(picture->text);
    EXPECT_FALSE(image.plainText(png));
    EXPECT_FALSE(image.textStart(png, 10));
    EXPECT_EQ(image.recoveredPreview(png), ClipboardCapture::imagePreview(png));

    // A kind a newer version wrote: never copied, read or rebuilt.
    const ClipboardKindHandler& unsupported = handlerFor(ClipboardKind::unsupported);
    EXPECT_FALSE(unsupported.copiesBack());
    EXPECT_FALSE(unsupported.copyBackContent(QByteArray("bytes"), u"preview"_s));
    EXPECT_FALSE(unsupported.plainText("bytes"));
    EXPECT_FALSE(unsupported.textStart("bytes", 10));
    EXPECT_FALSE(unsupported.recoveredPreview("bytes"));
}

} // namespace
} // namespace kelmar
