// Every real score beside the project reads and lays out; the chorales give
// their four voices, and scores without sung parts give none.
#include "core/files/future_wait.h"
#include "test_support.h"

#include "core/model/music_model.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace {

void ensureApp() { testsupport::coreApp(); }

void load(Score &score, const QString &path)
{
    QFuture<void> f = score.fetchXml(path);
    waitOnEventLoop(f);
    f.waitForFinished();
}

// The voices each known score gives, by file name.
const std::map<QString, QStringList> &expectedVoices()
{
    static const QStringList satb = {"Soprano", "Alto", "Tenore", "Basso"};
    static const std::map<QString, QStringList> table = {
        {"bach-bwv144.3.mxl", satb},  {"bach-bwv155.5.mxl", satb}, {"bach-bwv159.5.mxl", satb},
        {"bach-bwv245.5.mxl", satb},  {"bach-bwv248.59-6.mxl", satb}, {"bach-bwv256.mxl", satb},
        {"bach-bwv259.mxl", satb},    {"bach-bwv279.mxl", satb},   {"bach-bwv299.mxl", satb},
        {"bach-bwv315.mxl", satb},    {"bach-bwv355.mxl", satb},   {"bach-bwv361.mxl", satb},
        {"bach-bwv366.mxl", satb},    {"bach-bwv370.mxl", satb},   {"bach-bwv371.mxl", satb},
        {"bach-bwv413.mxl", satb},    {"bach-bwv69.6-a.mxl", satb},
        // Parts named for voice and instruments together identify no voice.
        {"bach-bwv171.6.mxl", {}},
        {"haydn-opus1no1-movement1.mxl", {}},
        {"trecento-Fava_Dicant_nunc_iudei.xml", {}},
        {"schubert-Lindenbaum.xml", {"Solo"}},
        // Canto and Quinto are no voice names of ours.
        {"monteverdi-madrigal.3.11.mxl", {"Alto", "Tenore", "Basso"}},
        {"monteverdi-madrigal.3.7.mxl", {"Alto", "Tenore", "Basso"}},
        {"monteverdi-madrigal.4.3.mxl", {"Alto", "Tenore", "Basso"}},
    };
    return table;
}

TEST(SharedScores, EveryScoreReadsAndLaysOut)
{
    const QStringList files = testsupport::sharedScores();
    if (files.isEmpty()) {
        GTEST_SKIP() << "no shared scores beside the project";
    }
    ensureApp();
    int known = 0;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        Score score;
        try {
            load(score, path);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_TRUE(score.musicXml) << "nothing was read";
        QStringList voices;
        for (const auto &p : score.parts) {
            voices << p->voiceName;
        }
        const auto it = expectedVoices().find(name);
        if (it != expectedVoices().end()) {
            ++known;
            EXPECT_EQ(voices, it->second);
        }
        if (score.parts.empty()) {
            continue;
        }
        // Laid out: every part as long as the first, the score as wide as it,
        // and a playing time of seconds, not of no time at all.
        const Part &first = *score.parts.front();
        EXPECT_EQ(score.measureEndPositions.size(), first.measures.size());
        EXPECT_GT(score.width, 0);
        EXPECT_GE(score.width, score.measureEndPositions.back());
        long long ms = 0;
        for (const auto &m : first.measures) {
            ms += m->millisecondsDuration();
        }
        EXPECT_GT(ms, 10000);
        for (const auto &p : score.parts) {
            EXPECT_LE(p->measures.size(), first.measures.size());
            long long partMs = 0;
            for (const auto &m : p->measures) {
                partMs += m->millisecondsDuration();
                for (const auto &n : m->notes) {
                    ASSERT_TRUE(std::isfinite(n->horPos) && std::isfinite(n->vertPos));
                    ASSERT_GE(n->volume, 30);
                    ASSERT_LE(n->volume, 100);
                }
            }
            // The chorales' parts sound together to the millisecond. (Some of
            // the madrigals write whole measures of different lengths per part.)
            if (name.startsWith("bach-")) {
                EXPECT_EQ(partMs, ms) << p->voiceName.toStdString();
            }
            EXPECT_GT(partMs, 0);
        }
    }
    EXPECT_EQ(known, static_cast<int>(expectedVoices().size())) << "a known score is missing from the folder";
}

} // namespace
