#pragma once
// Small MusicXML scores written out in the tests themselves, read by the real
// reader: divisions 1 (a quarter is one division), 4/4, and a tempo chosen per
// score (120 gives 500 ms a quarter).
#include "core/model/music_model.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace soundtest {

// The score read, with every sub-voice of every part switched on for sound.
inline std::unique_ptr<Score> readScore(const QString &xml)
{
    auto s = std::make_unique<Score>();
    s->parseXmlText(xml);
    for (auto &p : s->parts) {
        p->soundIconColumn.flags = {true, true, true};
    }
    return s;
}

// A pitched note: "C4", "F4#" (sharp) or "B3b" (flat), `divs` quarters long, in `voice`.
inline QString note(const QString &pitch, int divs, const QString &extra = {}, int voice = 1)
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
    const QString type = divs >= 1 && divs <= 4 ? types[divs] : "whole";
    return QString("<note><pitch><step>%1</step>%2<octave>%3</octave></pitch><duration>%4</duration>"
                   "<voice>%5</voice><type>%6</type>%7</note>")
        .arg(step, alter, octave)
        .arg(divs)
        .arg(voice)
        .arg(type, extra);
}

inline QString rest(int divs, int voice = 1)
{
    return QString("<note><rest/><duration>%1</duration><voice>%2</voice><type>quarter</type></note>")
        .arg(divs)
        .arg(voice);
}

inline QString tieStart() { return "<notations><tied type=\"start\"/></notations>"; }
inline QString tieStop() { return "<notations><tied type=\"stop\"/></notations>"; }
inline QString tieBoth() { return "<notations><tied type=\"stop\"/><tied type=\"start\"/></notations>"; }
inline QString chord() { return "<chord/>"; }
inline QString stemUp() { return "<stem>up</stem>"; }
inline QString stemDown() { return "<stem>down</stem>"; }

struct PartSpec {
    QString name;                // "Soprano", "Alto", "Tenor", "Bass", "SA", "TB", "Piano"
    std::vector<QString> measures; // the notes of each measure
};

// A whole score; `perMinute` quarters a minute.
inline QString score(const std::vector<PartSpec> &parts, int perMinute = 120)
{
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">"
                  "<work><work-title>Test</work-title></work><part-list>";
    for (std::size_t p = 0; p < parts.size(); ++p) {
        xml += QString("<score-part id=\"P%1\"><part-name>%2</part-name></score-part>").arg(p + 1).arg(parts[p].name);
    }
    xml += "</part-list>";
    for (std::size_t p = 0; p < parts.size(); ++p) {
        xml += QString("<part id=\"P%1\">").arg(p + 1);
        for (std::size_t m = 0; m < parts[p].measures.size(); ++m) {
            xml += QString("<measure number=\"%1\">").arg(m + 1);
            if (m == 0) {
                xml += "<attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
                       "<time><beats>4</beats><beat-type>4</beat-type></time>"
                       "<clef><sign>G</sign><line>2</line></clef></attributes>";
                xml += QString("<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
                               "</beat-unit><per-minute>%1</per-minute></metronome></direction-type>"
                               "<sound tempo=\"%1\"/></direction>")
                           .arg(perMinute);
            }
            xml += parts[p].measures[m] + "</measure>";
        }
        xml += "</part>";
    }
    return xml + "</score-partwise>\n";
}

} // namespace soundtest
