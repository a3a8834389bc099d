#pragma once
// What the sound benchmarks share.
#include "core/settings/settings.h"

#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <QTimer>
#include <chrono>
#include <cstdint>

// Runs the benchmarks named on the command line (all by default); the application object is the caller's.
inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Monotonic nanoseconds, for timing a span across event-loop turns.
inline std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop for ms milliseconds.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// All four choir voices on the piano at full level.
inline Preset choirPreset()
{
    QList<InstrumentGroup> groups;
    for (const char *name : {"Soprano", "Alto", "Tenor", "Basso"}) {
        groups << InstrumentGroup(nullptr, "bench", name, InstrumentValues{.piano = true, .soundLevel = 100});
    }
    return Preset("bench", groups);
}

#include <QString>

// A four-part chorale-like score of the given length: quarters and beamed
// eighths, a slur now and then, a lyric under every soprano note, dynamics
// every eight measures. divisions is the number of divisions per quarter
// (notation programs often write 480 or more, which makes the view's window
// of painted measures span the whole score).
inline QString generatedSatbXml(int measures, int divisions = 4)
{
    const char *names[] = {"Soprano", "Alto", "Tenor", "Bass"};
    const char *clefs[] = {"<sign>G</sign><line>2</line>", "<sign>G</sign><line>2</line>",
                           "<sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change>",
                           "<sign>F</sign><line>4</line>"};
    const int baseOctave[] = {4, 4, 3, 2};
    const char *steps = "CDEFGAB";
    QString xml;
    xml.reserve(measures * 20 * 1024);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
           "  <work><work-title>Generated chorale</work-title></work>\n  <part-list>\n";
    for (int p = 0; p < 4; ++p) {
        xml += QString("    <score-part id=\"P%1\"><part-name>%2</part-name></score-part>\n").arg(p + 1).arg(names[p]);
    }
    xml += "  </part-list>\n";
    for (int p = 0; p < 4; ++p) {
        xml += QString("  <part id=\"P%1\">\n").arg(p + 1);
        for (int m = 1; m <= measures; ++m) {
            xml += QString("    <measure number=\"%1\">\n").arg(m);
            if (m == 1) {
                xml += QString("      <attributes><divisions>%2</divisions><key><fifths>-1</fifths></key>"
                               "<time><beats>4</beats><beat-type>4</beat-type></time><clef>%1</clef></attributes>\n")
                           .arg(clefs[p])
                           .arg(divisions);
                xml += "      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
                       "<per-minute>80</per-minute></metronome></direction-type><sound tempo=\"80\"/></direction>\n";
            }
            if (m % 8 == 1) {
                xml += QString("      <direction><direction-type><dynamics><%1/></dynamics></direction-type></direction>\n")
                           .arg(m % 16 == 1 ? "p" : "f");
            }
            for (int beat = 0; beat < 4; ++beat) {
                const bool eighths = (m + beat + p) % 3 == 0;
                for (int k = 0; k < (eighths ? 2 : 1); ++k) {
                    const int n = m * 7 + beat * 3 + k * 2 + p;
                    const QChar step = QLatin1Char(steps[n % 7]);
                    const int octave = baseOctave[p] + (n % 11 > 7 ? 1 : 0);
                    xml += "      <note>\n";
                    xml += QString("        <pitch><step>%1</step>%2<octave>%3</octave></pitch>\n")
                               .arg(step)
                               .arg(step == QLatin1Char('B') ? "<alter>-1</alter>" : "")
                               .arg(octave);
                    xml += QString("        <duration>%1</duration>\n        <voice>1</voice>\n"
                                   "        <type>%2</type>\n        <stem>%3</stem>\n")
                               .arg(eighths ? divisions / 2 : divisions)
                               .arg(eighths ? "eighth" : "quarter")
                               .arg(p % 2 ? "down" : "up");
                    if (eighths) {
                        xml += QString("        <beam number=\"1\">%1</beam>\n").arg(k == 0 ? "begin" : "end");
                    }
                    if (beat == 0 && k == 0 && m % 4 == 1) {
                        xml += "        <notations><slur type=\"start\" number=\"1\"/></notations>\n";
                    } else if (beat == 3 && m % 4 == 2 && (!eighths || k == 1)) {
                        xml += "        <notations><slur type=\"stop\" number=\"1\"/></notations>\n";
                    }
                    if (p == 0) {
                        xml += QString("        <lyric number=\"1\"><syllabic>single</syllabic><text>la%1</text></lyric>\n")
                                   .arg(n % 10);
                    }
                    xml += "      </note>\n";
                }
            }
            xml += "    </measure>\n";
        }
        xml += "  </part>\n";
    }
    xml += "</score-partwise>\n";
    return xml;
}
