/*
 * Keeps four text roles of a target widget's palette equal to an owner widget's in every colour
 * group. The filter object is a child of the owner; it copies once at creation, then again on each
 * PaletteChange of the owner. Its QPointer fields let it stop quietly once either widget is
 * destroyed.
 */
#include "appearance/clipboard_style_sheet_colors.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kelmar {
namespace {

class FollowTextColors final : public QObject {
public:
    FollowTextColors(QWidget* owner, QWidget* target) : QObject(owner), owner_(owner), target_(target)
    {
        owner->installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == owner_ && event->type() == QEvent::PaletteChange)
            follow();
        // Returns false so the owner still receives its own palette change.
        return false;
    }

private:
    void follow()
    {
        if (!owner_ || !target_)
            return;
        const QPalette& source = owner_->palette();
        QPalette palette = target_->palette();
        // The palette is set only when some colour differs, so an identical palette is never set
        // on the target again.
        bool changed = false;
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
                if (palette.color(group, role) != source.color(group, role)) {
                    palette.setColor(group, role, source.color(group, role));
                    changed = true;
                }
            }
        if (changed)
            target_->setPalette(palette);
    }

    QPointer<QWidget> owner_;
    QPointer<QWidget> target_;
};

} // namespace

void followOwnerTextColors(QWidget* owner, QWidget* target)
{
    new FollowTextColors(owner, target);
}

} // namespace kelmar
