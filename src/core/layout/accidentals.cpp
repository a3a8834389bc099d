#include "core/layout/accidentals.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// The step (0 C .. 6 B) of a step letter; -1 for anything else.
int stepIndex(const QString &step)
{
    if (step.size() != 1) {
        return -1;
    }
    static constexpr char16_t letters[] = u"CDEFGAB";
    for (int i = 0; i < 7; ++i) {
        if (step[0].unicode() == letters[i]) {
            return i;
        }
    }
    return -1;
}

// What a sign says of the pitch it stands before.
int alterationOf(Accidental accidental)
{
    return accidental == Accidental::sharp ? 1 : accidental == Accidental::flat ? -1 : 0;
}

constexpr int octaves = 10;

} // namespace

int keyAlteration(Scale scale, int step)
{
    // The keys the fixed column draws, as fifths (see scaleFromFifths); any other is drawn bare.
    int fifths = 0;
    for (int f = -6; f <= 5; ++f) {
        if (f != 0 && scaleFromFifths(f) == scale) {
            fifths = f;
        }
    }
    // Sharps come in the order F C G D A E B, flats in the order B E A D G C F.
    static constexpr std::array<int, 7> sharpOrder = {3, 0, 4, 1, 5, 2, 6};
    static constexpr std::array<int, 7> flatOrder = {6, 2, 5, 1, 4, 0, 3};
    for (int k = 0; k < std::abs(fifths); ++k) {
        if ((fifths > 0 ? sharpOrder : flatOrder)[static_cast<std::size_t>(k)] == step) {
            return fifths > 0 ? 1 : -1;
        }
    }
    return 0;
}

void settleShownAccidentals(Part &part)
{
    const Scale scale = part.partParameters ? part.partParameters->scale : Scale::cMajor;
    std::array<int, 7> key{};
    for (int s = 0; s < 7; ++s) {
        key[static_cast<std::size_t>(s)] = keyAlteration(scale, s);
    }
    std::vector<Note *> inTime;
    for (const auto &m : part.measures) {
        // In the order they sound (a second voice is written after the first): the sign goes
        // to the first of them. Notes that start together keep the order they are written in.
        inTime.clear();
        for (const auto &n : m->notes) {
            inTime.push_back(n.get());
        }
        const auto earlier = [](const Note *a, const Note *b) { return a->startDuration < b->startDuration; };
        if (!std::is_sorted(inTime.begin(), inTime.end(), earlier)) {
            std::stable_sort(inTime.begin(), inTime.end(), earlier);
        }
        // The alteration a line or space has in this measure once a sign stood on it.
        std::array<std::array<std::optional<int>, octaves>, 7> inForce{};
        for (Note *n : inTime) {
            n->shownAccidental = Accidental::nul;
            if (n->isRest || n->isUnpitched || !n->pitch) {
                continue;
            }
            const int step = stepIndex(n->pitch->step);
            bool ok = false;
            const int octave = n->pitch->octave.toInt(&ok);
            if (step < 0 || !ok || octave < 0 || octave >= octaves) {
                continue;
            }
            std::optional<int> &here = inForce[static_cast<std::size_t>(step)][static_cast<std::size_t>(octave)];
            const int alter = n->pitch->alter;
            if (n->accidental != Accidental::nul) {
                // As the file writes it.
                n->shownAccidental = n->accidental;
                here = alterationOf(n->accidental);
                continue;
            }
            if (n->tieStopPart && !here) {
                // Held over the bar line: the sign stood at its start; the next such note says it again.
                continue;
            }
            const int expected = here ? *here : key[static_cast<std::size_t>(step)];
            if (alter == expected || alter < -1 || alter > 1) {
                continue;
            }
            n->shownAccidental = alter > 0 ? Accidental::sharp : alter < 0 ? Accidental::flat : Accidental::natural;
            here = alter;
        }
    }
}
