// The one vocabulary of pitches: keys of written steps, sample identities and
// the names shown to the singer, each checked from a table of cases.
#include "core/base/pitch.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Each row is checked both ways: the written step gives the key, the key gives its sample identity
// and its shown name, and a non-empty identity leads back to the key. The keys follow (octave + 1)
// * 12 + semitone + alter: C4 is 5 * 12 = 60, B sharp 3 is 4 * 12 + 11 + 1 = 60, and A double
// sharp 2 is 3 * 12 + 9 + 2 = 47.
TEST(Pitch, KeysIdentitiesAndNames)
{
    struct Row {
        const char *step;
        int alter;
        int octave;
        int key;
        const char *identity; // "" when the key has no sample identity
        const char *shown;
    };
    // Enharmonic spellings collapse onto one key, and that key's identity and name use a sharp or
    // a white key: D flat 4 and C sharp 4 both give C4sharp, and E sharp 4 gives F4.
    const Row rows[] = {
        {"C", 0, 4, 60, "C4", "C4"},         {"C", 1, 4, 61, "C4sharp", "C#4"},
        {"D", -1, 4, 61, "C4sharp", "C#4"},  {"A", 0, 4, 69, "A4", "A4"},
        {"B", 1, 3, 60, "C4", "C4"},         {"C", -1, 4, 59, "B3", "B3"},
        {"E", 1, 4, 65, "F4", "F4"},         {"A", 2, 2, 47, "B2", "B2"},
        {"G", 0, 2, 43, "G2", "G2"},         {"F", 1, 3, 54, "F3sharp", "F#3"},
        {"C", 0, 1, lowestScoreKey, "C1", "C1"}, {"B", 0, 6, highestScoreKey, "B6", "B6"},
        {"C", 0, 0, 12, "C0", "C0"},         {"B", 0, 9, 131, "B9", "B9"},
        {"B", 0, -1, 11, "", "B-1"},         {"C", 0, 10, 132, "", "C10"},
        {"C", 0, -1, 0, "", "C-1"},          {"B", 0, -2, -1, "", "B-2"},
        // A black key's sample name serves as a step too.
        {"Csharp", 0, 4, 61, "C4sharp", "C#4"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 alter %2 octave %3").arg(r.step).arg(r.alter).arg(r.octave).toStdString());
        EXPECT_EQ(midiKey(QString::fromLatin1(r.step), r.alter, r.octave), r.key);
        EXPECT_EQ(sampleIdentityOfKey(r.key), QString::fromLatin1(r.identity));
        EXPECT_EQ(midiName(r.key), QString::fromLatin1(r.shown));
        // An empty identity reads back as -1, so only keys that have an identity are checked on
        // the way back.
        if (*r.identity) {
            EXPECT_EQ(sampleIdentityKey(QString::fromLatin1(r.identity)), r.key);
        }
        // Every row with an empty identity is a white key, so isSharpKey must be false there too.
        EXPECT_EQ(isSharpKey(r.key), QByteArray(r.identity).contains("sharp"));
    }
}

TEST(Pitch, EveryKeyWithAnIdentityComesBackFromIt)
{
    int named = 0;
    // The range runs well past both ends so that keys without an identity are met on each side.
    // Only keys 12 to 131, C0 to B9, carry one, which gives the 120 counted.
    for (int key = -30; key < 160; ++key) {
        SCOPED_TRACE(key);
        const QString identity = sampleIdentityOfKey(key);
        if (identity.isEmpty()) {
            EXPECT_TRUE(key < 12 || key > 131);
            continue;
        }
        ++named;
        EXPECT_EQ(sampleIdentityKey(identity), key);
        EXPECT_EQ(isSharpKey(key), identity.endsWith(QStringLiteral("sharp")));
        // Rebuilds the key from the identity's letter, a sharp as alter 1 and the single octave
        // digit. This works because identities only cover octaves 0 to 9.
        EXPECT_EQ(midiKey(identity.left(1), isSharpKey(key) ? 1 : 0, identity.mid(1, 1).toInt()), key);
    }
    EXPECT_EQ(named, 120);
}

TEST(Pitch, WhatIsNoPitch)
{
    // Only capital letters, or a sample name such as Csharp, are accepted as steps; lower case, H,
    // the signs # and b, and doubled letters are refused.
    for (const char *step : {"", "H", "c", "Cb", "C#", "Dflat", "CC"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(semitoneOfStep(QString::fromLatin1(step)), -1);
        EXPECT_EQ(midiKey(QString::fromLatin1(step), 0, 4), std::nullopt);
    }
    for (const char *identity : {"", "C", "Cx", "H4", "C4flat", "C4sharpx", "c4", "4C", "C-1", "C10"}) {
        SCOPED_TRACE(identity);
        EXPECT_EQ(sampleIdentityKey(QString::fromLatin1(identity)), -1);
    }
    // A key beyond the int range is refused rather than wrapped round.
    EXPECT_EQ(midiKey(QStringLiteral("B"), INT_MAX, 4), std::nullopt);
    // C in octave 178956970 would be 178956971 * 12 = 2147483652, which is above INT_MAX
    // 2147483647.
    EXPECT_EQ(midiKey(QStringLiteral("C"), 0, INT_MAX / 12), std::nullopt);
    EXPECT_EQ(midiKey(QStringLiteral("C"), INT_MIN, -2), std::nullopt);
}

TEST(Pitch, OctaveTexts)
{
    struct Row {
        const char *text;
        std::optional<int> octave;
    };
    // Surrounding white space and a leading plus are accepted, and so is the whole int range, but
    // nothing beyond it.
    const Row rows[] = {
        {"4", 4},        {" 5\n", 5},   {"+3", 3},     {"-1", -1},       {"0", 0},
        {"2147483647", 2147483647},     {"-2147483648", INT_MIN},        {"2147483648", std::nullopt},
        {"", std::nullopt},             {" ", std::nullopt},             {"x", std::nullopt},
        {"4x", std::nullopt},           {"4 4", std::nullopt},           {"-", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // an Arabic-Indic three is no octave of a score
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(octaveNumber(QString::fromUtf8(r.text)), r.octave);
    }
}

} // namespace
