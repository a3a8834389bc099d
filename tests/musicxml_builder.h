#pragma once
// Small MusicXML scores written in the tests themselves, read by the real
// reader. A score is put together from parts, a part from measures, a measure
// from attributes, directions and notes; every document is written by partwise().
#include "core/model/music_model.h"
#include "core/files/score_loading.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace musicxml {

// ---------------------------------------------------------------- documents

// One part of a score as MusicXML: the name (and abbreviation, when not empty)
// its entry in the part list gives, and its <measure> elements.
struct PartXml {
    QString name;
    QString measures;
    QString abbreviation = {};
};

// A partwise score of parts P1, P2, ...; head goes between the root tag and the
// part list (a work title, a movement title).
inline QString partwise(const std::vector<PartXml> &parts, const QString &head = {})
{
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">" + head + "<part-list>";
    for (size_t i = 0; i < parts.size(); ++i) {
        xml += QString("<score-part id=\"P%1\"><part-name>%2</part-name>").arg(i + 1).arg(parts[i].name);
        if (!parts[i].abbreviation.isEmpty()) {
            xml += "<part-abbreviation>" + parts[i].abbreviation + "</part-abbreviation>";
        }
        xml += "</score-part>";
    }
    xml += "</part-list>";
    for (size_t i = 0; i < parts.size(); ++i) {
        xml += QString("<part id=\"P%1\">").arg(i + 1) + parts[i].measures + "</part>";
    }
    return xml + "</score-partwise>\n";
}

// A score of one Soprano part.
inline QString soprano(const QString &measures) { return partwise({{"Soprano", measures}}); }

// The head of a score with a work title.
inline QString workTitle(const QString &title) { return "<work><work-title>" + title + "</work-title></work>"; }

// ---------------------------------------------------------------- measures

inline QString measure(const QString &number, const QString &content)
{
    return "<measure number=\"" + number + "\">" + content + "</measure>";
}

inline QString measure(int number, const QString &content) { return measure(QString::number(number), content); }

// Measures numbered 1, 2, ... holding contents in turn; first goes at the start of measure 1.
inline QString measures(const QStringList &contents, const QString &first = {})
{
    QString xml;
    for (int i = 0; i < contents.size(); ++i) {
        xml += measure(i + 1, (i == 0 ? first : QString()) + contents[i]);
    }
    return xml;
}

// The attributes of a first measure: divisions per quarter, time signature,
// key (fifths) and clef sign.
inline QString attributes(int divisions, int beats = 4, int beatType = 4, int fifths = 0, const QString &clef = "G")
{
    const QString line = clef == QLatin1String("F") ? "4" : "2";
    return QString("<attributes><divisions>%1</divisions><key><fifths>%4</fifths></key>"
                   "<time><beats>%2</beats><beat-type>%3</beat-type></time>"
                   "<clef><sign>%5</sign><line>%6</line></clef></attributes>")
        .arg(divisions)
        .arg(beats)
        .arg(beatType)
        .arg(fifths)
        .arg(clef, line);
}

// A change of time signature.
inline QString time(int beats, int beatType)
{
    return QString("<attributes><time><beats>%1</beats><beat-type>%2</beat-type></time></attributes>")
        .arg(beats)
        .arg(beatType);
}

// A metronome mark of perMinute quarters a minute, with the same sound tempo.
inline QString metronome(int perMinute)
{
    return QString("<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
                   "<per-minute>%1</per-minute></metronome></direction-type><sound tempo=\"%1\"/></direction>")
        .arg(perMinute);
}

// ---------------------------------------------------------------- notes

// A pitched note: step and octave, duration in divisions, then after (voice,
// type, stem, beams, notations, lyrics ...) as written.
inline QString note(const QString &step, int octave, int duration, const QString &after = {})
{
    return QString("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>")
               .arg(step)
               .arg(octave)
               .arg(duration)
           + after + "</note>";
}

// The same as a member of the chord of the note before.
inline QString chordNote(const QString &step, int octave, int duration, const QString &after = {})
{
    return QString("<note><chord/><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>")
               .arg(step)
               .arg(octave)
               .arg(duration)
           + after + "</note>";
}

// A rest of duration divisions, then after.
inline QString rest(int duration, const QString &after = {})
{
    return QString("<note><rest/><duration>%1</duration>").arg(duration) + after + "</note>";
}

// A note as notation programs write it: in voice 1, with its type (and an
// alteration in the pitch); "<chord/>" in after makes it a chord member.
inline QString typedNote(const QString &step, int octave, int duration, const QString &type,
                         const QString &after = {}, int alter = 0)
{
    QString rest = after;
    const bool chord = rest.contains(QLatin1String("<chord/>"));
    rest.remove(QStringLiteral("<chord/>"));
    const QString alterXml = alter ? QString("<alter>%1</alter>").arg(alter) : QString();
    return QString("<note>%1<pitch><step>%2</step>%3<octave>%4</octave></pitch>"
                   "<duration>%5</duration><voice>1</voice><type>%6</type>%7</note>")
        .arg(chord ? QStringLiteral("<chord/>") : QString(), step, alterXml)
        .arg(octave)
        .arg(duration)
        .arg(type, rest);
}

// A rest in voice 1, with its type when type is not empty.
inline QString typedRest(int duration, const QString &type)
{
    const QString typeXml = type.isEmpty() ? QString() : QString("<type>%1</type>").arg(type);
    return QString("<note><rest/><duration>%1</duration><voice>1</voice>%2</note>").arg(duration).arg(typeXml);
}

// A measure of four quarters of C5 (divisions 1), before going first.
inline QString plainMeasure(int number, const QString &before = {})
{
    return measure(number, before + typedNote("C", 5, 1, "quarter") + typedNote("C", 5, 1, "quarter")
                               + typedNote("C", 5, 1, "quarter") + typedNote("C", 5, 1, "quarter"));
}

// A score titled "Test" whose parts, named names, each hold measureCount plain measures in 4/4.
inline QString longScore(int measureCount, const QStringList &names)
{
    std::vector<PartXml> parts;
    for (const QString &name : names) {
        QString xml;
        for (int i = 1; i <= measureCount; ++i) {
            xml += plainMeasure(i, i == 1 ? attributes(1, 4, 4) : QString());
        }
        parts.push_back({name, xml});
    }
    return partwise(parts, workTitle("Test"));
}

// ---------------------------------------------------------------- played scores

// Notes for the sound tests: a pitch by name, "C4", "F4#" (sharp) or "B3b"
// (flat), quarters long (divisions 1), in voice, with its type.
inline QString playedNote(const QString &pitch, int quarters, const QString &after = {}, int voice = 1)
{
    const QString step = pitch.left(1);
    const QString octave = pitch.mid(1, 1);
    QString alter;
    if (pitch.endsWith('#')) {
        alter = "<alter>1</alter>";
    } else if (pitch.size() > 2 && pitch.endsWith('b')) {
        alter = "<alter>-1</alter>";
    }
    static const char *types[] = {"", "quarter", "half", "half", "whole"};
    const QString type = quarters >= 1 && quarters <= 4 ? types[quarters] : "whole";
    return QString("<note><pitch><step>%1</step>%2<octave>%3</octave></pitch><duration>%4</duration>"
                   "<voice>%5</voice><type>%6</type>%7</note>")
        .arg(step, alter, octave)
        .arg(quarters)
        .arg(voice)
        .arg(type, after);
}

inline QString playedRest(int quarters, int voice = 1)
{
    return QString("<note><rest/><duration>%1</duration><voice>%2</voice><type>quarter</type></note>")
        .arg(quarters)
        .arg(voice);
}

inline QString tieStart() { return "<notations><tied type=\"start\"/></notations>"; }
inline QString tieStop() { return "<notations><tied type=\"stop\"/></notations>"; }
inline QString tieBoth() { return "<notations><tied type=\"stop\"/><tied type=\"start\"/></notations>"; }
inline QString chord() { return "<chord/>"; }
inline QString stemUp() { return "<stem>up</stem>"; }
inline QString stemDown() { return "<stem>down</stem>"; }

// The measures of a part of a played score, numbered from 1: divisions 1 (a
// quarter is one division), C major, 4/4, treble clef, and perMinute quarters
// a minute (120 gives 500 ms a quarter), all given in the first.
inline QString playedMeasures(const QStringList &contents, int perMinute = 120)
{
    return measures(contents, attributes(1) + metronome(perMinute));
}

// A played score titled "Test": each part by name with its measures' contents.
inline QString playedScore(std::initializer_list<std::pair<QString, QStringList>> parts, int perMinute = 120)
{
    std::vector<PartXml> xml;
    for (const auto &[name, contents] : parts) {
        xml.push_back({name, playedMeasures(contents, perMinute)});
    }
    return partwise(xml, workTitle("Test"));
}

// ---------------------------------------------------------------- reading

// Reads a document into a new score; raises as the program does.
inline std::unique_ptr<Score> read(const QString &xml)
{
    auto s = std::make_unique<Score>();
    readScoreText(*s, xml);
    return s;
}

// The score read, with every sub-voice of every part switched on for sound.
inline std::unique_ptr<Score> readPlayed(const QString &xml)
{
    auto s = read(xml);
    for (auto &p : s->parts) {
        p->soundIconColumn.flags = {true, true, true};
    }
    return s;
}

// The error text reading gives, or "" when it reads.
inline QString readError(const QString &xml)
{
    try {
        Score s;
        readScoreText(s, xml);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

inline Note &noteAt(Score &score, int part, int measure, int index)
{
    return *score.parts.at(part)->measures.at(measure)->notes.at(index);
}

} // namespace musicxml
