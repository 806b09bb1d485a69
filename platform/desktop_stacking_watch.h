#pragma once

#include <QObject>

#include <memory>

namespace kelmar {

// Tells, while it lives, that the window manager's list of windows or their stacking
// changed (a window came, went, was raised or lowered): the root window's
// _NET_CLIENT_LIST_STACKING and _NET_CLIENT_LIST properties, which change only then. A
// window moved without being restacked is not told. Without X11, changed() never comes.
class DesktopStackingWatch final : public QObject {
    Q_OBJECT

public:
    explicit DesktopStackingWatch(QObject* parent = nullptr);
    ~DesktopStackingWatch() override;

    bool isWatching() const { return filter_ != nullptr; }

Q_SIGNALS:
    void changed();

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

} // namespace kelmar
