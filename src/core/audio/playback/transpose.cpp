#include "core/audio/playback/transpose.h"

#include <algorithm>
#include <cmath>

namespace {

// Semitones above C of each letter.
int letterOffset(QChar letter)
{
    switch (letter.unicode()) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}

} // namespace

int sampleIdentityKey(const QString &identity)
{
    if (identity.size() < 2 || !identity[1].isDigit()) {
        return -1;
    }
    const int offset = letterOffset(identity[0]);
    const QStringView rest = QStringView(identity).mid(2);
    if (offset < 0 || !(rest.isEmpty() || rest == u"sharp")) {
        return -1;
    }
    return (identity[1].digitValue() + 1) * 12 + offset + (rest.isEmpty() ? 0 : 1);
}

QString sampleIdentityOfKey(int key)
{
    static const char *names[] = {"C", "Csharp", "D", "Dsharp", "E", "F", "Fsharp", "G", "Gsharp", "A", "Asharp", "B"};
    const int octave = key / 12 - 1;
    if (key < 12 || octave > 9) {
        return {};
    }
    const QString name = QString::fromLatin1(names[key % 12]);
    // The octave digit goes after the letter: "C4sharp".
    return name.left(1) + QString::number(octave) + name.mid(1);
}

SampleChoice sampleForKey(int key)
{
    const int nearest = std::clamp(key, lowestSampleKey, highestSampleKey);
    return {sampleIdentityOfKey(nearest), std::pow(2.0, (key - nearest) / 12.0)};
}

QString transposeText(int semitones)
{
    if (semitones == 0) {
        return {};
    }
    return semitones > 0 ? QStringLiteral("+%1").arg(semitones) : QStringLiteral("-%1").arg(-semitones);
}
