#pragma once

#include <QString>

#include <ostream>

// Shows QString values as text in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
