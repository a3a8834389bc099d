#pragma once
// Small MusicXML scores written inline for the drawing tests: each test builds
// just the measures that show the rule it checks.
#include "core/model/music_model.h"

#include <QString>
#include <QStringList>

namespace drawfix {

// One pitched note: step, octave, duration in divisions, type, then anything
// else inside <note> (stem, beam, notations, lyric, dot, chord ...).
inline QString note(const QString &step, int octave, int duration, const QString &type,
                    const QString &extra = {}, int alter = 0)
{
    const QString alterXml = alter ? QStringLiteral("<alter>%1</alter>").arg(alter) : QString();
    const bool chord = extra.contains(QLatin1String("<chord/>"));
    QString rest = extra;
    rest.remove(QStringLiteral("<chord/>"));
    return QStringLiteral("<note>%1<pitch><step>%2</step>%3<octave>%4</octave></pitch>"
                          "<duration>%5</duration><voice>1</voice><type>%6</type>%7</note>")
        .arg(chord ? QStringLiteral("<chord/>") : QString(), step, alterXml)
        .arg(octave)
        .arg(duration)
        .arg(type, rest);
}

inline QString rest(int duration, const QString &type)
{
    const QString typeXml = type.isEmpty() ? QString() : QStringLiteral("<type>%1</type>").arg(type);
    return QStringLiteral("<note><rest/><duration>%1</duration><voice>1</voice>%2</note>").arg(duration).arg(typeXml);
}

inline QString attributes(int divisions, int beats, int beatType, int fifths = 0, const QString &clef = "G")
{
    const QString line = clef == QLatin1String("F") ? "4" : "2";
    return QStringLiteral("<attributes><divisions>%1</divisions><key><fifths>%4</fifths></key>"
                          "<time><beats>%2</beats><beat-type>%3</beat-type></time>"
                          "<clef><sign>%5</sign><line>%6</line></clef></attributes>")
        .arg(divisions)
        .arg(beats)
        .arg(beatType)
        .arg(fifths)
        .arg(clef, line);
}

inline QString time(int beats, int beatType)
{
    return QStringLiteral("<attributes><time><beats>%1</beats><beat-type>%2</beat-type></time></attributes>")
        .arg(beats)
        .arg(beatType);
}

inline QString measure(int number, const QString &content)
{
    return QStringLiteral("<measure number=\"%1\">%2</measure>").arg(number).arg(content);
}

// A partwise score with one part per entry of names; bodies hold each part's measures.
inline QString score(const QStringList &names, const QStringList &bodies)
{
    QString list, parts;
    for (int i = 0; i < names.size(); ++i) {
        list += QStringLiteral("<score-part id=\"P%1\"><part-name>%2</part-name></score-part>").arg(i + 1).arg(names[i]);
        parts += QStringLiteral("<part id=\"P%1\">%2</part>").arg(i + 1).arg(bodies.value(i));
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"3.1\">"
                          "<work><work-title>Test</work-title></work><part-list>%1</part-list>%2</score-partwise>")
        .arg(list, parts);
}

// Four quarters of C5 in 4/4 (divisions 1), the measure numbered number.
inline QString plainMeasure(int number, const QString &before = {})
{
    return measure(number, before + note("C", 5, 1, "quarter") + note("C", 5, 1, "quarter") +
                               note("C", 5, 1, "quarter") + note("C", 5, 1, "quarter"));
}

} // namespace drawfix
