/*
 * Turns pitches into MIDI keys, sample identities ("C4sharp") and shown names ("C#4"). sampleNames
 * and shownNames share one semitone order, so one semitone index serves both. Bad input gives -1
 * or nullopt rather than an exception.
 */
#include "core/base/pitch.h"

#include <array>
#include <climits>
#include <cstdint>

namespace {

// The twelve semitones above C; the black keys by their sharps.
constexpr std::array<const char *, 12> sampleNames{"C",      "Csharp", "D",      "Dsharp", "E",      "F",
                                                   "Fsharp", "G",      "Gsharp", "A",      "Asharp", "B"};
constexpr std::array<const char *, 12> shownNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Keeps the result in 0..11 for negative keys too, where % alone leaves a negative remainder: key
// -1 gives (-1 + 12) % 12 = 11, B.
int semitoneOfKey(int key) { return ((key % 12) + 12) % 12; }

// The octave of a key, counted so that C4 is 60 also below key 0.
int octaveOfKey(int key) { return (key - semitoneOfKey(key)) / 12 - 1; }

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

} // namespace

// Exact, case-sensitive match against sampleNames, so "Csharp" gives 1 but "C#" and "c" give -1.
int semitoneOfStep(QStringView step)
{
    for (std::size_t i = 0; i < sampleNames.size(); ++i) {
        if (step == QLatin1String(sampleNames[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<int> midiKey(QStringView step, int alter, int octave)
{
    const int semitone = semitoneOfStep(step);
    if (semitone < 0) {
        return std::nullopt;
    }
    // Computed in 64 bits so a huge octave cannot overflow before the range check; step "C", alter
    // 0, octave 4 gives 4*12 + 0 + 0 + 12 = 60.
    const std::int64_t key = static_cast<std::int64_t>(octave) * 12 + semitone + alter + 12;
    if (key > INT_MAX || key < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(key);
}

std::optional<int> octaveNumber(QStringView text)
{
    // As the score file writes integers: blanks around, an optional sign, digits.
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        ++i;
    }
    const qsizetype digits = i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stops just past INT_MAX + 1, the largest magnitude a negative int holds, so
        // "-2147483648" is accepted and the value never overflows.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1) {
            return std::nullopt;
        }
    }
    if (i == digits) {
        return std::nullopt;
    }
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX || value < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

bool isSharpKey(int key) { return sampleNames[std::size_t(semitoneOfKey(key))][1] != '\0'; }

QString sampleIdentityOfKey(int key)
{
    const int octave = octaveOfKey(key);
    // Keeps the octave a single digit, the one position sampleIdentityKey reads it back from.
    if (octave < 0 || octave > 9) {
        return {};
    }
    const QString name = QString::fromLatin1(sampleNames[std::size_t(semitoneOfKey(key))]);
    // The octave digit goes after the letter: "C4sharp".
    return name.left(1) + QString::number(octave) + name.mid(1);
}

int sampleIdentityKey(const QString &text)
{
    const QStringView identity(text);
    if (identity.size() < 2 || !identity[1].isDigit()) {
        return -1;
    }
    const int semitone = semitoneOfStep(identity.left(1));
    const QStringView rest = identity.mid(2);
    if (semitone < 0 || !(rest.isEmpty() || rest == u"sharp")) {
        return -1;
    }
    // "C4sharp" gives (4 + 1)*12 + 0 + 1 = 61.
    return (identity[1].digitValue() + 1) * 12 + semitone + (rest.isEmpty() ? 0 : 1);
}

QString midiName(int key)
{
    // Negative keys work too: -1 has semitone 11 and octave (-1 - 11)/12 - 1 = -2, giving "B-2".
    return QLatin1String(shownNames[std::size_t(semitoneOfKey(key))]) + QString::number(octaveOfKey(key));
}
