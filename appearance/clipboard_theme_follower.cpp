#include "appearance/clipboard_theme_follower.h"

#include "appearance/clipboard_appearance_modifier.h"

#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace kelmar::ClipboardThemeFollower {
namespace {

// The modifier that dresses the widget's surface: its own, or its nearest ancestor's.
ClipboardAppearanceModifier* surfaceModifierOf(const QWidget* widget)
{
    for (const QWidget* current = widget; current; current = current->parentWidget())
        if (ClipboardAppearanceModifier* modifier = ClipboardAppearanceModifier::of(current))
            return modifier;
    return nullptr;
}

class ThemeFollower final : public QObject {
public:
    ThemeFollower(QWidget& widget, std::function<void(QWidget&)> colour)
        : QObject(&widget), widget_(widget), colour_(std::move(colour))
    {
        widget.installEventFilter(this);
    }

    void replace(std::function<void(QWidget&)> colour)
    {
        colour_ = std::move(colour);
        run();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &widget_)
            return false;
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::ParentChange:
            run();
            break;
        default:
            break;
        }
        return false;
    }

    void run()
    {
        // Colouring may change the widget's own palette, which comes back here.
        if (running_)
            return;
        running_ = true;
        watchSurface();
        colour_(widget_);
        running_ = false;
    }

private:
    // The surface's look is applied after its published colours change, and a widget
    // whose own palette holds the colours it was given may see no palette change: the
    // look's end is the moment to draw again.
    void watchSurface()
    {
        ClipboardAppearanceModifier* modifier = surfaceModifierOf(&widget_);
        if (modifier == modifier_)
            return;
        disconnect(applied_);
        modifier_ = modifier;
        if (modifier)
            applied_ = connect(modifier, &ClipboardAppearanceModifier::appearanceChanged, this, [this] { run(); });
    }

    QWidget& widget_;
    std::function<void(QWidget&)> colour_;
    QPointer<ClipboardAppearanceModifier> modifier_;
    QMetaObject::Connection applied_;
    bool running_ = false;
};

} // namespace

void follow(QWidget& widget, const char* key, std::function<void(QWidget&)> colour)
{
    const QByteArray property = QByteArrayLiteral("kelmarThemeFollower.") + key;
    if (auto* earlier = widget.property(property.constData()).value<QObject*>()) {
        static_cast<ThemeFollower*>(earlier)->replace(std::move(colour));
        return;
    }
    auto* follower = new ThemeFollower(widget, std::move(colour));
    widget.setProperty(property.constData(), QVariant::fromValue<QObject*>(follower));
    follower->run();
}

} // namespace kelmar::ClipboardThemeFollower
