// Reading a score's bytes part by part: whatever the text holds around and
// inside its parts, the score read (or the error) is the one the whole
// document gives, with or without the second thread, and the score's hash is
// the SHA-256 of the bytes as given.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/model/music_model.h"
#include "core/reading/music_xml.h"
#include "core/reading/score_bytes.h"
#include "core/reading/score_reader.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <limits>

using namespace musicxml;

namespace {

// The score as text, with what the text form leaves out of its parts.
QString described(const Score &score)
{
    QString out = score.toString();
    // Each sung part adds its id, name and measure count, which the text form leaves out, so two
    // readings that differ only there still compare unequal; accompaniment lines start with "+",
    // so a part that lands in the other list also shows.
    for (const auto &p : score.parts) {
        out += "\n" + p->id + "|" + p->partName + "|" + QString::number(p->measures.size());
    }
    for (const auto &p : score.accompaniment) {
        out += "\n+" + p->id + "|" + p->partName + "|" + QString::number(p->measures.size());
    }
    return out;
}

// What reading the whole text as one document gives.
QString wholeOutcome(const QByteArray &utf8)
{
    // An exception from the document or the reader becomes "error: " plus its message, so a
    // failing text is compared by its message with what partByPartOutcome gives.
    try {
        const MusicXml document(utf8);
        Score score;
        ScoreReader(score).read(document.root());
        return described(score);
    } catch (const std::exception &e) {
        return "error: " + QString::fromUtf8(e.what());
    }
}

// helperFrom goes straight to readScore; the row loop calls this with both the largest size_t and
// 0, and 0 is the setting the large-score test uses to read with the second thread.
QString partByPartOutcome(const QByteArray &utf8, std::size_t helperFrom)
{
    try {
        const std::unique_ptr<Score> score = readScore(utf8, helperFrom);
        // Checked only when reading succeeded; the expected hash is the hex SHA-256 of the exact
        // bytes, so a byte order mark or a prolog counts too.
        EXPECT_EQ(score->textHash, QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
        return described(*score);
    } catch (const std::exception &e) {
        return "error: " + QString::fromUtf8(e.what());
    }
}

// The route a row's text must take through ScoreBytes, compared after the outcomes.
enum class Way { split, whole };

// Whether the bytes were read split at their parts or as one document (when the split is in
// doubt, or the text does not parse).
Way wayRead(const QByteArray &utf8)
{
    ScoreBytes document(utf8);
    try {
        // Touching the root and then each part makes ScoreBytes do all of its reading, so a text
        // that fails anywhere throws here and counts as read whole, whatever isSplit would report.
        document.root();
        for (std::size_t k = 0; k < document.partCount(); ++k) {
            document.part(k);
        }
    } catch (const std::exception &) {
        return Way::whole;
    }
    return document.isSplit() ? Way::split : Way::whole;
}

// One measure's content shared by the vocal parts: attributes, then a note that carries a lyric.
const QString sung = attributes(1) + note("C", 5, 4, "<lyric><text>la</text></lyric>");

// The head goes before the root and the tail after it; between goes once after the part list and
// once after each part. The part list names P1 to P4 Soprano, Alto, Piano and Bass, and any later
// part Tenor, so two parts give P1 Soprano and P2 Alto.
QString withParts(const QString &head, const QStringList &parts, const QString &between = {},
                  const QString &tail = {})
{
    QString xml = head + "<score-partwise version=\"3.1\"><part-list>";
    for (int i = 0; i < parts.size(); ++i) {
        xml += QString("<score-part id=\"P%1\"><part-name>%2</part-name></score-part>")
                   .arg(i + 1)
                   .arg(QStringList{"Soprano", "Alto", "Piano", "Bass"}.value(i, "Tenor"));
    }
    xml += "</part-list>" + between;
    for (const QString &p : parts) {
        xml += p + between;
    }
    return xml + "</score-partwise>" + tail;
}

// tagExtra is pasted straight after the id attribute inside the start tag, so it must bring its
// own leading blank.
QString part(int n, const QString &content, const QString &tagExtra = {})
{
    return QString("<part id=\"P%1\"%2>").arg(n).arg(tagExtra) + content + "</part>";
}

} // namespace

TEST(PartByPartReading, ReadsWhatTheWholeDocumentReads)
{
    const QString m1 = measure("1", sung);
    const QString piano = measure("1", attributes(1) + note("C", 3, 4));
    struct Row {
        const char *what;
        QString xml;
        Way way;
    };
    // The rows to be read whole hold part-like bytes inside a part, a document type with its own
    // declarations, or a text that does not parse; all of them must still give the whole-document
    // outcome.
    const Row rows[] = {
        {"voices and a piano", withParts("<?xml version=\"1.0\"?>", {part(1, m1), part(2, m1), part(3, piano)}),
         Way::split},
        {"prolog, comments and a credit around the parts",
         withParts("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- <part> --><!DOCTYPE score-partwise PUBLIC "
                   "\"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">",
                   {part(1, m1), part(2, m1)}, "<!-- </part> --><?pi <part>?>\n",
                   "<!-- after -->")
             .replace("</part-list>", "</part-list><credit><credit-words>&lt;part&gt;</credit-words></credit>"),
         Way::split},
        {"prefixed names", withParts({}, {part(1, m1)}).replace("<", "<mx:").replace("<mx:/", "</mx:")
                               .replace("<mx:?", "<?"),
         Way::split},
        {"tags with quoted brackets, blanks and an empty part",
         withParts({}, {part(1, m1, " x='a>b' y=\"</part>\""), "<part id=\"P2\" />"}).replace("</part>", "</part  >"),
         Way::split},
        {"an end tag in a comment inside a part",
         withParts({}, {part(1, measure("1", "<!-- </part> -->" + sung)), part(2, m1)}), Way::whole},
        {"an end tag in a CDATA section inside a part",
         withParts({}, {part(1, measure("1", sung + "<direction><direction-type><words><![CDATA[</part>]]></words>"
                                                     "</direction-type></direction>"))}),
         Way::whole},
        {"an element named part inside a part",
         withParts({}, {part(1, measure("1", sung + "<direction><direction-type><words><part>x</part></words>"
                                                     "</direction-type></direction>")),
                        part(2, m1)}),
         Way::whole},
        {"a document type with declarations of its own",
         withParts("<!DOCTYPE score-partwise [<!ELEMENT part ANY>]>", {part(1, m1)}), Way::whole},
        {"a part that does not close", withParts({}, {part(1, m1), part(2, m1).replace("</measure>", "")}),
         Way::whole},
        {"an element after the root", withParts({}, {part(1, m1)}, {}, "<more/>"), Way::split},
        {"an end tag too many before the parts",
         withParts({}, {part(1, m1), part(2, m1)}).replace("</part-list>", "</part-list></work>"), Way::whole},
        {"a root that does not close", withParts({}, {part(1, m1)}).remove("</score-partwise>"), Way::whole},
        {"no part", withParts({}, {}), Way::whole},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QByteArray utf8 = r.xml.toUtf8();
        const QString whole = wholeOutcome(utf8);
        // Both settings of partByPartOutcome must give the whole reading's text, including the
        // same error message when the text fails.
        EXPECT_EQ(partByPartOutcome(utf8, std::numeric_limits<std::size_t>::max()), whole);
        EXPECT_EQ(partByPartOutcome(utf8, 0), whole);
        // Cast to int so that a mismatch prints as a number.
        EXPECT_EQ(int(wayRead(utf8)), int(r.way));
    }
}

TEST(PartByPartReading, ALargeScoreIsReadWithTheSecondThread)
{
    // Large enough that the hash goes ahead of the parse in several pieces.
    const QStringList names{"Soprano", "Alto", "Tenor", "Bass"};
    const QByteArray utf8 = longScore(1500, names).toUtf8();
    // At least 1 << 20 bytes (1048576), so that the text is really large.
    ASSERT_GE(utf8.size(), 1 << 20);
    const QString whole = wholeOutcome(utf8);
    ASSERT_FALSE(whole.startsWith("error"));
    EXPECT_EQ(partByPartOutcome(utf8, 0), whole);
    EXPECT_EQ(int(wayRead(utf8)), int(Way::split));

    // Dropped half-way (a reading that failed): the second thread stops and nothing leaks.
    for (std::size_t read = 0; read < 3; ++read) {
        // Each pass reads the root and then 0, 1 or 2 parts before the object goes out of scope,
        // so it is destroyed with most of the text still unread.
        ScoreBytes document(utf8, 0);
        document.root();
        for (std::size_t k = 0; k < read; ++k) {
            EXPECT_TRUE(document.part(k));
        }
    }
}
