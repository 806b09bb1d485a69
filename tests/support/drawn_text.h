#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

class QWidget;

namespace kelmar::testing {

// One run of text as the painter draws it: where it starts (the left end of its
// baseline, in the widget's coordinates), how wide it is, its characters in the order
// they are stored and the direction its glyphs are laid in.
struct DrawnRun {
    QPointF at;
    double width = 0;
    QString text;
    bool rightToLeft = false;
    QFont font;

    // The run's characters from left to right as they stand on the screen.
    QString shownLeftToRight() const;
};

// Every run of text the widget and its visible children draw, as a paint engine receives
// them: what is drawn, whatever the string said.
QList<DrawnRun> drawnText(QWidget& widget);

// The lines of drawn text, top to bottom, each read from left to right as it stands on the
// screen: the runs of one baseline in the order of their left ends, invisible marks (joiners,
// isolates, embeddings) left out.
QStringList drawnLinesLeftToRight(const QList<DrawnRun>& runs);

// The words that the breaks between drawn lines (of a left-to-right text) fall inside, each
// named once: the lines are read one after the other as the text they were broken from.
QStringList wordsBrokenAcrossLines(const QStringList& lines, const QStringList& words);

} // namespace kelmar::testing
