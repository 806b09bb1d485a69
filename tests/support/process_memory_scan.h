#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelmar::testing {

// A text a test looks for in its own process's memory, held so that the search itself
// does not put it there: only a masked form is kept, and it is unmasked into a private
// mapping the scan leaves out.
class HiddenText final {
public:
    // A new text that exists nowhere else yet: the label, a hyphen and 32 random
    // lower-case hexadecimal digits (so case folding leaves it as it is).
    static HiddenText make(const char* label);

    // The text itself, to hand to the code under test. The caller drops its copy
    // before scanning.
    QString reveal() const;
    const QByteArray& masked() const { return masked_; }
    const QString& label() const { return label_; }

private:
    QByteArray masked_; // UTF-8, each byte XOR 0x5A
    QString label_;
};

// The texts found in the readable memory of this process (/proc/self/maps and
// /proc/self/mem), each as UTF-8 or UTF-16: the labels of those found. With
// KELMAR_MEMORY_SCAN_REPORT set, each find is printed with its address and surroundings.
QStringList foundInProcessMemory(const std::vector<HiddenText>& texts);

} // namespace kelmar::testing
