#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

class QMainWindow;
class QWidget;

namespace kelmar::testing::readability {

// The relative luminance of a colour, and the contrast ratio of a (possibly
// translucent) text colour drawn over an opaque background, as the accessibility
// guideline defines them (written out here, apart from the code under test).
double luminance(const QColor& color);
double contrast(QColor text, const QColor& background);

// The colour of a one-colour symbol (its most opaque pixel); nothing for pictures in
// several colours (application icons, thumbnails) and for empty images.
std::optional<QColor> symbolColor(const QImage& picture);

// Something shown in a window that a person reads (texts, placeholders, menu titles,
// coloured code) or recognises (one-colour symbols), with the colour it is drawn in,
// the colour it lies on and the contrast it needs.
struct Shown {
    QString what;
    QColor color;
    QColor background;
    double needed;
};

// Everything shown in the window's visible, enabled widgets (disabled controls are left
// out: they are meant to look faint). The background of each is the colour most of its
// pixels show in a picture of the window.
std::vector<Shown> shownIn(QWidget& window);

// Opens each menu of the window's menu bar and lists its item titles over the menu's own background.
std::vector<Shown> menusOf(QMainWindow& window);

// Shows the surface and takes its picture once it is laid out. With `settle` the surface
// is first left to settle (posted work handled, animations done); without, only the
// pending layout work runs, so that nothing else can arrive before the picture. The
// picture is also saved as "<folder>/<name>.png" when a folder is given.
QImage showAndPicture(QWidget& surface, bool settle, const QString& folder, const QString& name);

// A test failure for each shown thing below the contrast it needs.
void expectAllReadable(const std::vector<Shown>& shown, const QString& look);

} // namespace kelmar::testing::readability
