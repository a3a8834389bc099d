#pragma once
// Small MusicXML documents for the reading and layout tests: a partwise score
// is put together from parts, a part from measures, a measure from notes.
#include "core/model/music_model.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace musictest {

struct PartSpec {
    QString name;
    QString abbreviation;
    QString measures; // the <measure> elements of the part
};

// A partwise document; extraHead goes between the root tag and the part list.
inline QString partwise(const std::vector<PartSpec> &parts, const QString &extraHead = {})
{
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">" + extraHead + "<part-list>";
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
    return xml + "</score-partwise>";
}

// One soprano part.
inline QString soprano(const QString &measures) { return partwise({{"Soprano", "", measures}}); }

inline QString measure(const QString &number, const QString &body)
{
    return "<measure number=\"" + number + "\">" + body + "</measure>";
}

// The attributes of a first measure.
inline QString attributes(int divisions, const QString &clef = "G", int beats = 4, int beatType = 4)
{
    return QString("<attributes><divisions>%1</divisions><time><beats>%2</beats><beat-type>%3</beat-type></time>"
                   "<clef><sign>%4</sign></clef></attributes>")
        .arg(divisions)
        .arg(beats)
        .arg(beatType)
        .arg(clef);
}

// A pitched note; extra goes after the duration (voice, type, stem, beams, ...).
inline QString note(const QString &step, int octave, int duration, const QString &extra = {})
{
    return QString("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>")
               .arg(step)
               .arg(octave)
               .arg(duration)
           + extra + "</note>";
}

// The same as a chord member.
inline QString chordNote(const QString &step, int octave, int duration, const QString &extra = {})
{
    return QString("<note><chord/><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>")
               .arg(step)
               .arg(octave)
               .arg(duration)
           + extra + "</note>";
}

inline QString rest(int duration, const QString &extra = {})
{
    return QString("<note><rest/><duration>%1</duration>").arg(duration) + extra + "</note>";
}

// Reads a document into a new score; raises as the program does.
inline std::unique_ptr<Score> read(const QString &xml)
{
    auto score = std::make_unique<Score>();
    score->parseXmlText(xml);
    return score;
}

// The error text reading gives, or "" when it reads.
inline QString readError(const QString &xml)
{
    try {
        Score score;
        score.parseXmlText(xml);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

inline Note &noteAt(Score &score, int part, int measure, int index)
{
    return *score.parts.at(part)->measures.at(measure)->notes.at(index);
}

} // namespace musictest
