// Every real score beside the project reads and lays out; the chorales give
// their four voices, every part with words under its notes is kept, and the
// string quartet gives none.
#include "core/files/future_wait.h"
#include "test_support.h"

#include "core/model/music_model.h"
#include "core/reading/music_xml.h"
#include "core/reading/voice_names.h"
#include "core/files/file_handling.h"
#include "core/files/score_loading.h"
#include "core/layout/timing.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace {

void ensureApp() { testsupport::coreApp(); }

void load(Score &score, const QString &path)
{
    QFuture<void> f = loadScore(score, path);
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
        // Each voice over the instruments that double it, in lines: the first line names the voice.
        {"bach-bwv171.6.mxl", {"Soprano", "Alto", "Tenor", "Bass"}},
        {"haydn-opus1no1-movement1.mxl", {}},
        // Two parts with the exporter's name and words under their notes.
        {"trecento-Fava_Dicant_nunc_iudei.xml", {"MusicXML Part", "MusicXML Part"}},
        {"schubert-Lindenbaum.xml", {"Solo"}},
        // Canto is a soprano by name; Quinto names no range and is sung (it has words).
        {"monteverdi-madrigal.3.11.mxl", {"Canto", "Quinto", "Alto", "Tenore", "Basso"}},
        {"monteverdi-madrigal.3.7.mxl", {"Canto", "Quinto", "Alto", "Tenore", "Basso"}},
        {"monteverdi-madrigal.4.3.mxl", {"Canto", "Alto", "Quinto", "Tenore", "Basso"}},
    };
    return table;
}

// The voice group of each part and how it was recognised ("name": by its name,
// "range": by its notes), for the scores beyond the plain chorales.
const std::map<QString, QStringList> &expectedGroups()
{
    static const std::map<QString, QStringList> table = {
        {"bach-bwv171.6.mxl",
         {"Instrument.soprano name", "Instrument.alt name", "Instrument.tenor name", "Instrument.basso name"}},
        {"trecento-Fava_Dicant_nunc_iudei.xml", {"Instrument.tenor range", "Instrument.basso range"}},
        {"schubert-Lindenbaum.xml", {"Instrument.solo name"}},
        {"monteverdi-madrigal.3.11.mxl",
         {"Instrument.soprano name", "Instrument.soprano range", "Instrument.alt name", "Instrument.tenor name",
          "Instrument.basso name"}},
        {"monteverdi-madrigal.3.7.mxl",
         {"Instrument.soprano name", "Instrument.alt range", "Instrument.alt name", "Instrument.tenor name",
          "Instrument.basso name"}},
        {"monteverdi-madrigal.4.3.mxl",
         {"Instrument.soprano name", "Instrument.alt name", "Instrument.tenor range", "Instrument.tenor name",
          "Instrument.basso name"}},
    };
    return table;
}

// The ids of the parts whose notes carry sung words, from the document itself.
QStringList partsWithWords(const QString &path)
{
    const QFuture<QString> fetching = fetchXmlContent(path);
    waitOnEventLoop(fetching);
    const MusicXml document(fetching.result());
    QStringList ids;
    for (pugi::xml_node c = document.root().first_child(); c; c = c.next_sibling()) {
        if (xmlIsNamed(c, "part") && partElementCarriesLyrics(c)) {
            ids << QString::fromUtf8(c.attribute("id").value());
        }
    }
    return ids;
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
        const QStringList withWords = partsWithWords(path);
        QStringList voices, groups, kept;
        for (const auto &p : score.parts) {
            voices << p->voiceName;
            kept << p->id;
            groups << enumText(p->instrument) + " " + recognisedByText(p->recognisedBy);
            // A part without words is kept only for its name.
            if (!withWords.contains(p->id)) {
                EXPECT_EQ(p->recognisedBy, RecognisedBy::name) << p->id.toStdString();
            }
        }
        // Every part with words under its notes is sung and kept.
        for (const QString &id : withWords) {
            EXPECT_TRUE(kept.contains(id)) << id.toStdString();
        }
        const auto it = expectedVoices().find(name);
        if (it != expectedVoices().end()) {
            ++known;
            EXPECT_EQ(voices, it->second);
            if (const auto g = expectedGroups().find(name); g != expectedGroups().end()) {
                EXPECT_EQ(groups, g->second);
            }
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
            ms += measureMilliseconds(*m, 100);
        }
        EXPECT_GT(ms, 10000);
        for (const auto &p : score.parts) {
            EXPECT_LE(p->measures.size(), first.measures.size());
            long long partMs = 0;
            for (const auto &m : p->measures) {
                partMs += measureMilliseconds(*m, 100);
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
