#include "widgets/clipboard_scroll_into_view.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <utility>

namespace kelmar {
namespace {

// How long a widget just scrolled to is kept in sight while the page settles around it: a
// wrapped text takes its height only after its width is known, and a state that changes
// with the message (a button's title, a spinner) moves it once more.
constexpr int settleMilliseconds = 400;
constexpr char followerName[] = "clipboard-scroll-into-view-follower";

// Keeps one widget in sight of its scroll area while it or a widget holding it moves or
// is resized, until the page has settled; then it goes.
class ScrollIntoViewFollower final : public QObject {
public:
    ScrollIntoViewFollower(QWidget* shown, QScrollArea* area) : QObject(shown), shown_(shown), area_(area)
    {
        setObjectName(QLatin1String(followerName));
        for (QWidget* up = shown; up && up != area->viewport(); up = up->parentWidget())
            up->installEventFilter(this);
        QTimer::singleShot(settleMilliseconds, this, &QObject::deleteLater);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the scroll area has heard of it too: its range grows with the page only then.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !std::exchange(followPending_, true))
            QTimer::singleShot(0, this, [this] {
                followPending_ = false;
                follow();
            });
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        if (shown_ && area_ && shown_->isVisible())
            area_->ensureWidgetVisible(shown_, 0, 16);
    }

    QPointer<QWidget> shown_;
    QPointer<QScrollArea> area_;
    bool followPending_ = false;
};

} // namespace

void scrollIntoView(QWidget* widget)
{
    QTimer::singleShot(0, widget, [shown = QPointer<QWidget>(widget)] {
        if (!shown || !shown->isVisible())
            return;
        for (QWidget* up = shown->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                // One follower at a time: a newer message takes over from the last.
                delete shown->findChild<QObject*>(QLatin1String(followerName), Qt::FindDirectChildrenOnly);
                new ScrollIntoViewFollower(shown, area);
                return;
            }
        }
    });
}

} // namespace kelmar
