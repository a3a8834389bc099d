#pragma once
// Reading the values of the headless commands' options; each throws
// std::invalid_argument with a message for the user when the value is off.
#include "core/audio/playback/transpose.h"

#include <QString>
#include <cmath>
#include <stdexcept>

namespace clioptions {

// A number from low to high for option.
inline double number(const QString &option, const QString &text, double low, double high)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high) {
        throw std::invalid_argument(
            QString("%1 wants a number from %2 to %3, not \"%4\"").arg(option).arg(low).arg(high).arg(text).toStdString());
    }
    return v;
}

// Semitones for --transpose: a whole number within the transposition range.
inline int semitones(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < -maxTranspose || n > maxTranspose) {
        throw std::invalid_argument(QString("--transpose wants a whole number from %1 to %2, not \"%3\"")
                                        .arg(-maxTranspose)
                                        .arg(maxTranspose)
                                        .arg(text)
                                        .toStdString());
    }
    return n;
}

} // namespace clioptions
