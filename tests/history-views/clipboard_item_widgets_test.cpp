/*
 * Tests the item widgets that read from a ClipboardModel: the thumbnail and the image preview
 * loading on a decoding thread, and the preview's pixel-size steps. It also covers source
 * application icons matched against desktop entries and their caching, the source icon's fallback
 * symbol, and the bundled artwork, read once. ItemWidgetsTest supplies a model and adds items,
 * each new one landing at the front. SourceIconsTest makes a temporary applications folder with a
 * vendor subfolder and an icon file, and writes .desktop entries into it.
 */
#include "history-views/clipboard_image_preview.h"
#include "history-views/clipboard_source_icon.h"
#include "history-views/clipboard_source_icons.h"
#include "history-views/clipboard_thumbnail_view.h"
#include "history-views/clipboard_ui_artwork.h"
#include "history/clipboard_model.h"
#include "platform/resource_locator.h"
#include "platform/user_defaults.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Encodes a solid-colour PNG in memory. A write failure fails the test but still returns whatever
// bytes were written.
QByteArray pngOf(int width, int height, QColor color = QColor(200, 40, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "png").write(image));
    return buffer.data();
}

// Waits until the spy has seen `count` signals (a load may finish before the wait starts).
// The deadline is generous: on a busy machine the decoding thread may wait long for its turn.
bool waitForCount(QSignalSpy& spy, int count)
{
    // The spy's count includes signals already received, so the condition can be true at once.
    return QTest::qWaitFor([&] { return spy.count() >= count; }, 20000);
}

class ItemWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
    }

    ClipboardRecord addImage(int width, int height)
    {
        model_->add(ClipboardKind::image, QStringLiteral("Copied image • %1 × %2").arg(width).arg(height),
                    pngOf(width, height), QStringLiteral("png"));
        // A new item is placed at the front of the model, so the front is the item just added.
        return model_->items().front();
    }

    ClipboardRecord addText(const QString& text)
    {
        model_->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        return model_->items().front();
    }

    std::unique_ptr<ClipboardModel> model_;
};

TEST_F(ItemWidgetsTest, ThumbnailShowsThePlaceholderUntilItsPictureArrives)
{
    const auto picture = addImage(400, 200);
    // 128 is the requested thumbnail size. loadKey is the item's id in upper case without braces,
    // then "-128".
    ClipboardThumbnailView view(*model_, picture, 128);
    view.resize(38, 38);
    // No picture exists before the view is shown; it arrives only after the load that follows
    // showing.
    EXPECT_FALSE(view.image());
    QSignalSpy loaded(&view, &ClipboardThumbnailView::imageLoaded);
    view.show();
    EXPECT_EQ(view.loadKey(), picture.id.toString(QUuid::WithoutBraces).toUpper() + "-128");
    ASSERT_TRUE(waitForCount(loaded, 1));
    ASSERT_TRUE(view.image());
    // 400 × 200 scaled to fit 128 keeps the aspect ratio, giving 128 × 64.
    EXPECT_EQ(view.image()->size(), QSize(128, 64));
    // Filling the frame: the centre pixel is the picture's colour, not the placeholder.
    const QImage shot = view.grab().toImage();
    // Pixel (19, 19) is the centre of the 38 × 38 frame, so it must carry the picture's red fill.
    EXPECT_EQ(shot.pixelColor(19, 19), QColor(200, 40, 40));
}

TEST_F(ItemWidgetsTest, ThumbnailOfAnItemWithoutPictureKeepsThePlaceholder)
{
    const auto text = addText(QStringLiteral("not a picture"));
    ClipboardThumbnailView view(*model_, text, 128);
    view.resize(38, 38);
    QSignalSpy loaded(&view, &ClipboardThumbnailView::imageLoaded);
    view.show();
    // For a text item the load still ends with imageLoaded, but there is no picture.
    ASSERT_TRUE(waitForCount(loaded, 1));
    EXPECT_FALSE(view.image());
}

TEST(ImagePreviewPixelSize, GrowsInStepsOf64Pixels)
{
    struct Case {
        double width, height, scale;
        int expected;
    };
    // The larger side times the scale is rounded up to a multiple of 64, with at least 64. For
    // example 300 × 2 = 600 gives 640, 330 × 2 = 660 gives 704, 300 × 1.5 = 450 gives 512, and 20
    // × 1 or 0 gives 64.
    for (const Case& example : {Case{300, 200, 2, 640}, Case{300, 200, 1, 320}, Case{0, 0, 2, 64},
                                Case{310, 200, 2, 640}, Case{330, 200, 2, 704}, Case{10, 20, 1, 64},
                                Case{200, 300, 1.5, 512}})
        EXPECT_EQ(ClipboardImagePreview::pixelSize(example.width, example.height, example.scale), example.expected)
            << example.width << " x " << example.height << " @" << example.scale;
}

TEST_F(ItemWidgetsTest, PreviewLoadsForItsAreaAndClearsForAnotherItem)
{
    const auto first = addImage(800, 400);
    const auto second = addImage(60, 60);
    // An 800 × 400 picture in a 300 × 200 area is loaded at pixel size 320, so its width is 320.
    ClipboardImagePreview view(*model_, first);
    view.resize(300, 200);
    QSignalSpy loaded(&view, &ClipboardImagePreview::imageLoaded);
    view.show();
    ASSERT_TRUE(waitForCount(loaded, 1));
    ASSERT_TRUE(view.image());
    EXPECT_EQ(view.image()->width(), 320);
    EXPECT_TRUE(view.loadKey().endsWith("-320"));

    // Within the same 64-pixel step nothing is loaded again.
    view.resize(310, 200);
    EXPECT_TRUE(view.loadKey().endsWith("-320"));
    EXPECT_TRUE(view.image());

    // Switching items drops the old picture at once and starts a new load.
    view.setItem(second);
    // The decoding thread may finish the new load before the view waits for it; then the
    // new picture arrives at once. Either way the old picture is gone at once.
    EXPECT_TRUE(!view.image() || view.image()->size() == QSize(60, 60)) << "the old picture disappears at once";
    ASSERT_TRUE(waitForCount(loaded, 2));
    ASSERT_TRUE(view.image());
    // The 60 × 60 picture is smaller than the step and keeps its own size.
    EXPECT_EQ(view.image()->size(), QSize(60, 60));
}

class SourceIconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        apps_ = folder_.path() + "/applications";
        QDir().mkpath(apps_ + "/vendor");
        // A 32 × 32 icon file that the entries refer to by absolute path.
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        iconPath_ = folder_.path() + "/editor.png";
        ASSERT_TRUE(icon.save(iconPath_));
    }

    void writeEntry(const QString& relative, const QString& body)
    {
        // Writes an entry relative to the applications folder; the path may include the vendor
        // subfolder.
        QFile file(apps_ + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
    }

    QTemporaryDir folder_;
    QString apps_;
    QString iconPath_;
};

TEST_F(SourceIconsTest, MatchesOnlyTheExactNamesOfListedEntries)
{
    // The entry has a localized name and a desktop action with its own name and icon.
    writeEntry("editor.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\nIcon=" +
                                     iconPath_ + "\n[Desktop Action new]\nName=New Window\nIcon=" + iconPath_ + "\n");
    // A hidden application in a subfolder, and next a Link entry, which must both be ignored.
    writeEntry("vendor/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nIcon=" + iconPath_ + "\n");
    writeEntry("link.desktop", "[Desktop Entry]\nType=Link\nName=Web Link\nIcon=" + iconPath_ + "\n");
    ClipboardSourceIcons icons({apps_});

    struct Case {
        std::optional<QString> name;
        bool found;
    };
    // Only the exact, case-sensitive Name or localized Name of a visible Application entry
    // matches. Action names, hidden and Link entries, file paths, an empty name and no name all
    // miss.
    for (const Case& example : {Case{QStringLiteral("Text Editor"), true}, Case{QStringLiteral("Texteditor"), true},
                                Case{QStringLiteral("text editor"), false}, Case{QStringLiteral("New Window"), false},
                                Case{QStringLiteral("Gone"), false}, Case{QStringLiteral("Web Link"), false},
                                Case{iconPath_, false}, Case{QStringLiteral("../editor.png"), false},
                                Case{QString(), false}, Case{std::nullopt, false}})
        EXPECT_EQ(icons.icon(example.name).has_value(), example.found) << example.name.value_or("(none)").toStdString();
}

TEST_F(SourceIconsTest, RemembersHitsAndMisses)
{
    writeEntry("editor.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=" + iconPath_ + "\n");
    ClipboardSourceIcons icons({apps_});
    EXPECT_TRUE(icons.icon(QStringLiteral("Text Editor")));
    EXPECT_FALSE(icons.icon(QStringLiteral("Unknown")));
    // lookups counts searches of the entries: one hit and one miss.
    EXPECT_EQ(icons.lookups(), 2);
    // The entries on disk change, yet both cached answers hold and no new search happens.
    QFile::remove(apps_ + "/editor.desktop");
    writeEntry("unknown.desktop", "[Desktop Entry]\nType=Application\nName=Unknown\nIcon=" + iconPath_ + "\n");
    EXPECT_TRUE(icons.icon(QStringLiteral("Text Editor"))) << "a cached icon stays";
    EXPECT_FALSE(icons.icon(QStringLiteral("Unknown"))) << "a miss is not looked up again";
    EXPECT_EQ(icons.lookups(), 2);
}

TEST(SourceIcon, ShowsTheKindSymbolWithoutASourceApplication)
{
    ClipboardRecord item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardKind::richText;
    // No source app is set, so the icon falls back to the symbol for the item's kind, at a side of
    // 26.
    ClipboardSourceIcon view(item, 26);
    EXPECT_EQ(view.size(), QSize(26, 26));
    EXPECT_FALSE(view.showsApplicationIcon());
    // For a 26-pixel icon the symbol is 14.3 points, 0.55 of the side.
    EXPECT_DOUBLE_EQ(ClipboardSourceIcon::symbolPointSize(26), 14.3);
    const QImage shot = view.grab().toImage();
    bool drawn = false;
    // Any pixel that differs from the top-left corner counts as drawn.
    for (int y = 0; y < shot.height() && !drawn; ++y)
        for (int x = 0; x < shot.width() && !drawn; ++x)
            drawn = shot.pixelColor(x, y) != shot.pixelColor(0, 0);
    EXPECT_TRUE(drawn) << "the symbol is drawn";
}

TEST(UIArtwork, IsReadOnceFromTheResources)
{
    const auto& artwork = ClipboardUIArtwork::image();
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->size(), QSize(128, 128));
    // A second call returns the same object, so the artwork is stored once and not read again.
    EXPECT_EQ(&ClipboardUIArtwork::image(), &artwork);
    // Reading a path that does not exist gives an empty result instead of an image.
    EXPECT_FALSE(ClipboardUIArtwork::read("/nonexistent/ClipboardArtwork.svg"));
}

} // namespace
} // namespace kelmar
