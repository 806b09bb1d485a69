#pragma once

#include <QObject>

#include <memory>

namespace kelmar {

// Tells, while it lives, that the pointer moved somewhere on the screen, without
// grabbing it: on X11 the XInput 2 raw motion events of the root window, which come only
// while the pointer moves, so that whoever follows the pointer can rest while it rests.
// It does not say where the pointer is (QCursor::pos() does). A pointer warped by a
// program moves without raw motion. Where no such events can be had (offscreen, a
// native Wayland platform, an X server without XInput 2) isWatching() is false and
// moved() never comes: the caller has to look for itself.
class PointerMotionWatch final : public QObject {
    Q_OBJECT

public:
    explicit PointerMotionWatch(QObject* parent = nullptr);
    ~PointerMotionWatch() override;

    bool isWatching() const { return watching_; }

Q_SIGNALS:
    // The pointer moved; comes for every motion the server reports (hundreds a second
    // while a mouse moves fast).
    void moved();

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
    bool watching_ = false;
};

} // namespace kelmar
