#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QColor>
#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;

namespace kelmar {

class ClipboardAnimation;
class ClipboardSwitch;

// One pill of the appearance choices: an optional symbol or two colour dots, the label
// (on as many lines as it needs, broken between words), and a check mark while selected,
// on a rounded tint with a thin border.
class ClipboardPill final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        std::optional<QString> symbol;  // a symbol before the label, or
        QList<QColor> dots;             // colour dots before the label
        QColor fill;                    // background while not selected / selected
        QColor selectedFill;
        QColor border;
        QColor selectedBorder;
        QColor check;                   // colour of the check mark (text colour when invalid)
    };

    ClipboardPill(const QString& label, Look look, QWidget* parent = nullptr);

    bool selected() const { return selected_; }
    // Selects it or not; with a curve its look (fill, border, check mark) moves along it,
    // unless motion is reduced or the pill is not shown.
    void setSelected(bool selected, const std::optional<ClipboardMotionCurve>& curve = std::nullopt);
    // How selected it looks now: 0 not, 1 selected (a little past as a spring swings).
    double selection() const { return selection_; }
    bool isMoving() const;
    void setLook(Look look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The label as drawn at the pill's width: on one line, or broken between words onto
    // as many as it needs (the pill grows to hold them); never inside a word that fits.
    QStringList labelLines() const { return labelLines(width()); }
    QStringList labelLines(int width) const;
    // Where the label is drawn, left to right.
    QRect labelRect(int width) const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The owner chooses the selected pill (setSelected); a click only asks.
    void nextCheckState() override {}

private:
    Look look_;
    bool selected_ = false;
    double selection_ = 0;
    ClipboardAnimation* motion_ = nullptr;
};

// The three native looks (follow the desktop, light, dark) as pills that store the mode.
class ClipboardNativeAppearancePills final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardNativeAppearancePills(QWidget* parent = nullptr);
    QList<ClipboardPill*> pills() const { return pills_; }

private:
    void refresh();
    QList<ClipboardPill*> pills_;
};

// The 14 curated themes, the user's own themes (apply and delete), and the two switches
// that choose where the theme applies. Marks follow the stored mode and theme; a curated
// pill's mark moves on a spring (response 0.35 s, damping 0.86), the others' at once.
class ClipboardThemePills final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardThemePills(QWidget* parent = nullptr);
    static ClipboardMotionCurve curatedSpring();

    QList<ClipboardPill*> curatedPills() const { return curated_; }
    QList<ClipboardPill*> userThemePills() const { return userApply_; }
    QList<QAbstractButton*> userThemeDeleteButtons() const { return userDelete_; }
    QLabel* userThemesCaption() const { return userCaption_; }
    ClipboardSwitch* applyToAppSwitch() const { return applyApp_; }
    ClipboardSwitch* applyToMenuSwitch() const { return applyMenu_; }

private:
    void rebuildUserThemes();
    void refresh();

    QList<ClipboardPill*> curated_;
    QLabel* userCaption_ = nullptr;
    QWidget* userGrid_ = nullptr;
    QList<ClipboardPill*> userApply_;
    QList<QAbstractButton*> userDelete_;
    QString userPresetsShown_;
    ClipboardSwitch* applyApp_ = nullptr;
    ClipboardSwitch* applyMenu_ = nullptr;
    // A curated pill was just clicked: its writes are shown with motion.
    bool pillChosen_ = false;
};

} // namespace kelmar
