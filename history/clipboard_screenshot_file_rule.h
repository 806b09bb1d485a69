#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar {

// Which new files in the screenshot folder are screenshots.
//
// Linux records no "taken by the screenshot tool" mark on a file, so a file counts as
// a screenshot when
//   1. it carries the extended attribute "user.kelmar.screenshot" with the value "1"
//      or "true" (any case, surrounding white space ignored): a tool or script of the
//      user's may set it to mark what it saves; or else
//   2. its name is one that a common screenshot tool gives by default (the time
//      stamp in the name is the tool's; the extension is that of an image format
//      the tool can save: png, jpg, jpeg, webp, tif, tiff, bmp, in any case):
//        GNOME Screenshot / GNOME Shell  "Screenshot from 2024-01-01 12-00-00.png",
//                                        "Screenshot From 2024-01-01 12-00-00.png"
//        Spectacle (KDE)                 "Screenshot_20240101_120000.png"
//        xfce4-screenshooter             "Screenshot_2024-01-01_12-00-00.png"
//        Flameshot                       "2024-01-01_12-00.png" (with seconds too),
//                                        and any name beginning "flameshot"
//        grim                            "20240101_12h00m00s_grim.png"
//        scrot                           "2024-01-01-120000_1920x1080_scrot.png"
//      each optionally followed, before the extension, by the counter a tool adds to
//      keep names apart ("-2", "_2" or " (2)").
// Names in other languages than English (GNOME translates "Screenshot from") are not
// recognised; the attribute is the way to mark them.
struct ClipboardScreenshotFileRule final {
    // The extended attribute that marks a screenshot.
    static constexpr const char* attributeName = "user.kelmar.screenshot";
    // Attribute values longer than this are not screenshot marks.
    static constexpr int maximumAttributeSize = 4095;

    // True when the name is a screenshot tool's default name.
    static bool isScreenshotName(const QString& fileName);
    // True when the attribute's value marks a screenshot ("1" or "true").
    static bool isScreenshotMark(const QByteArray& attributeValue);
};

} // namespace kelmar
