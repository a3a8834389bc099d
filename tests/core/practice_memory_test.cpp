// What was set for a score (speed, volume, loop, transposition, voices) is kept
// by its location and put back when that score is read again; what no longer
// fits the score read (a loop past its end, voices of other parts) is left out.
#include "core/audio/playback/playback.h"
#include "core/audio/playback/practice_memory.h"
#include "core/audio/engine/soundplayer.h"
#include "core/model/music_model.h"
#include "musicxml_builder.h"
#include "sound_recording_engine.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace musicxml;

namespace {

QString memoQuarters(std::initializer_list<const char *> pitches)
{
    QString notes;
    for (const char *pitch : pitches) {
        notes += playedNote(QString::fromLatin1(pitch), 1);
    }
    return notes;
}

const QString memoFourMeasures =
    playedScore({{"Soprano", {memoQuarters({"C4", "D4", "E4", "F4"}), memoQuarters({"G4", "A4", "B4", "C5"}),
                              memoQuarters({"C4", "D4", "E4", "F4"}), memoQuarters({"G4", "A4", "B4", "C5"})}},
                 {"Alto", {memoQuarters({"C4", "D4", "E4", "F4"}), memoQuarters({"G4", "A4", "B4", "C5"}),
                           memoQuarters({"C4", "D4", "E4", "F4"}), memoQuarters({"G4", "A4", "B4", "C5"})}}});
const QString memoOneMeasure = playedScore({{"Soprano", {memoQuarters({"C4", "D4", "E4", "F4"})}}});

// A practice session as the window keeps one: a score and the playback on it.
struct MemoSession {
    RecordingEngine engine;
    SoundPlayer player{engine};
    Score score;
    Playback playback{score, player};

    void read(const QString &xml)
    {
        score.adopt(std::move(*readPlayed(xml)));
        playback.scoreReplaced();
    }
};

} // namespace

TEST(PracticeMemory, WhatWasSetComesBackWithTheScore)
{
    testsupport::coreApp();
    MemoSession session;
    PracticeMemory memory;
    session.read(memoFourMeasures);
    session.playback.setSpeedPercent(75);
    session.playback.setVolumePercent(80);
    session.playback.setLoop(1, 2);
    session.playback.builder.transpose = -2;
    session.score.parts[1]->soundIconColumn.flags = {false, false, false};
    session.playback.voicesFromPreset = std::array<bool, 5>{true, false, false, false, false};
    memory.keep(QStringLiteral("/scores/four.xml"), session.playback);

    // Another score starts afresh and has nothing kept.
    session.read(memoOneMeasure);
    EXPECT_FALSE(memory.restore(QStringLiteral("/scores/one.xml"), session.playback));
    EXPECT_EQ(session.playback.speedPercent(), 100);
    EXPECT_FALSE(session.playback.hasLoop());

    session.read(memoFourMeasures);
    ASSERT_TRUE(memory.restore(QStringLiteral("/scores/four.xml"), session.playback));
    EXPECT_EQ(session.playback.speedPercent(), 75);
    EXPECT_EQ(session.playback.volumePercent(), 80);
    EXPECT_EQ(session.playback.loopFirst(), 1);
    EXPECT_EQ(session.playback.loopLast(), 2);
    EXPECT_EQ(session.playback.builder.transpose, -2);
    EXPECT_TRUE(session.score.parts[0]->soundIconColumn.active());
    EXPECT_FALSE(session.score.parts[1]->soundIconColumn.active());
    EXPECT_EQ(session.playback.voicesFromPreset, (std::array<bool, 5>{true, false, false, false, false}));
}

TEST(PracticeMemory, WhatNoLongerFitsTheScoreIsLeftOut)
{
    testsupport::coreApp();
    MemoSession session;
    PracticeMemory memory;
    session.read(memoFourMeasures);
    session.playback.setLoop(2, 3);
    session.playback.setSpeedPercent(60);
    session.score.parts[0]->soundIconColumn.flags = {false, false, false};
    session.playback.voicesFromPreset = std::array<bool, 5>{false, true, false, false, false};
    memory.keep(QStringLiteral("/scores/changed.xml"), session.playback);

    // The file changed meanwhile: one part of one measure.
    session.read(memoOneMeasure);
    ASSERT_TRUE(memory.restore(QStringLiteral("/scores/changed.xml"), session.playback));
    EXPECT_EQ(session.playback.speedPercent(), 60);
    EXPECT_FALSE(session.playback.hasLoop());
    EXPECT_TRUE(session.score.parts[0]->soundIconColumn.active());
    EXPECT_FALSE(session.playback.voicesFromPreset.has_value()); // the view sets them from the preset
}

TEST(PracticeMemory, KeepsTheScoresPractisedLast)
{
    testsupport::coreApp();
    MemoSession session;
    PracticeMemory memory;
    session.read(memoOneMeasure);
    memory.keep(QString(), session.playback); // a score without a location is not kept
    EXPECT_FALSE(memory.memo(QString()).has_value());
    for (int i = 0; i <= PracticeMemory::maxScores; ++i) {
        session.playback.setSpeedPercent(10 + i);
        memory.keep(QStringLiteral("/scores/%1.xml").arg(i), session.playback);
    }
    EXPECT_FALSE(memory.memo(QStringLiteral("/scores/0.xml")).has_value());
    ASSERT_TRUE(memory.memo(QStringLiteral("/scores/1.xml")).has_value());
    // Kept again: the newer setting wins and the score counts as practised last.
    session.playback.setSpeedPercent(150);
    memory.keep(QStringLiteral("/scores/1.xml"), session.playback);
    memory.keep(QStringLiteral("/scores/extra.xml"), session.playback);
    ASSERT_TRUE(memory.memo(QStringLiteral("/scores/1.xml")).has_value());
    EXPECT_EQ(memory.memo(QStringLiteral("/scores/1.xml"))->speedPercent, 150);
    EXPECT_FALSE(memory.memo(QStringLiteral("/scores/2.xml")).has_value());
}
