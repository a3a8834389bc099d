#include "core/reading/score_reader.h"

#include "core/reading/music_xml.h"
#include "core/reading/play_order_marks.h"
#include "core/reading/score_reader_private.h"
#include "core/reading/voice_names.h"
#include "core/base/logging.h"
#include "core/base/read_problem.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>

const QString readErrorPrefix = QStringLiteral("Feil ved innlesing av XML-fil: ");

using namespace scorereading;

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// What a level of the reading does with an error raised inside it.
enum class OnError {
    raise,        // raise it again with the level's words in front
    logAndRaise,  // the same, logging the text first
    logOnly,      // log it with the level's words in front; the reading goes on
};

// One level of the reading: runs read; an error raised inside comes out as
// prefix() followed by its text, as onError says.
template <typename Prefix, typename Read>
void readLevel(OnError onError, Prefix &&prefix, Read &&read)
{
    try {
        read();
    } catch (const std::exception &e) {
        const QString text = prefix() + errorText(e);
        if (onError != OnError::raise) {
            logLine(text);
        }
        if (onError != OnError::logOnly) {
            // The singer's problem and its place go on up with the longer detail.
            if (const auto *p = dynamic_cast<const ReadProblemError *>(&e)) {
                throw ReadProblemError(p->problem, text, p->measure, p->part);
            }
            raise(text);
        }
    }
}

// Walks element's child elements: readChild(child, name) reads a child it
// knows and gives true, and gives false (doing nothing) for one it does not
// know, which is then logged as "<who> : unknown child-element : <name>".
template <typename ReadChild>
void readChildren(pugi::xml_node element, const char *who, ReadChild &&readChild)
{
    forEachChildElement(element, [&](pugi::xml_node c) {
        const bool known = xmlMatchLocalName(c, [&](const char *name) { return readChild(c, name); });
        if (!known) {
            logLine(QString::fromUtf8(who) + QStringLiteral(" : unknown child-element : ")
                    + QString::fromUtf8(xmlLocalName(c)));
        }
    });
}

// The recognised texts of the reading, in enumeration order.
constexpr std::array<const char *, 2> locationTexts = {"left", "right"};
constexpr std::array<const char *, 6> styleTexts = {"light-light", "light", "regular", "light-heavy", "heavy-light",
                                                    "heavy"};
constexpr std::array<const char *, 2> repeatTexts = {"forward", "backward"};
constexpr std::array<const char *, 3> endingTexts = {"start", "stop", "discontinue"};
constexpr std::array<const char *, 4> syllabicTexts = {"single", "begin", "middle", "end"};

// A tempo written as a number ("72", "72.5"); 0 for anything else, so a bad tempo changes nothing.
double positiveNumber(const char *text)
{
    bool ok = false;
    const double v = QString::fromUtf8(text).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && v > 0 && v < 10000 ? v : 0;
}

// The tempo of a metronome mark: its per-minute and whether its beat unit is dotted.
void readMetronomeTempo(pugi::xml_node metronome, Direction &direction)
{
    const pugi::xml_node perMinute = xmlFirstChild(metronome, "per-minute");
    direction.metronomePerMinute = perMinute ? positiveNumber(xmlTextUtf8(perMinute).c_str()) : 0;
    direction.beatUnitDotted = bool(xmlFirstChild(metronome, "beat-unit-dot"));
}

// Adds what a second barline element at the same side of a measure says to the first.
void mergeBarLine(BarLine &into, const BarLine &more)
{
    if (more.style != BarLineStyle::nul) {
        into.style = more.style;
    }
    if (more.repeat != BarLineRepeat::nul) {
        into.repeat = more.repeat;
        into.repeatTimes = more.repeatTimes;
        into.repeatAfterJump = more.repeatAfterJump;
    }
    if (more.ending != BarLineEndingType::nul) {
        into.ending = more.ending;
        into.endingNumber = more.endingNumber;
        into.endingText = more.endingText;
    }
}

} // namespace

ScoreReader::ScoreReader(Score &score) : score(score) {}

// ---------------------------------------------------------------- score and parts

void ScoreReader::read(pugi::xml_node root)
{
    DocumentParts document(root);
    read(document);
}

void ScoreReader::read(ScoreParts &document)
{
    const pugi::xml_node root = document.root();
    readLevel(OnError::logAndRaise, [] { return QStringLiteral("Score.parseXml: "); }, [&] {
        const char *rootName = xmlLocalName(root);
        if (xmlNameIs(rootName, "score-timewise")) {
            throw ReadProblemError(ReadProblem::notPartwise,
                                   QStringLiteral("score-timewise : the score is written measure by measure (timewise); "
                                                  "only partwise MusicXML can be read"));
        }
        if (!xmlNameIs(rootName, "score-partwise")) {
            throw ReadProblemError(ReadProblem::notMusicXml,
                                   QString::fromUtf8(rootName) + QStringLiteral(" : the document is not a MusicXML score"));
        }
        // A work without a title is valid MusicXML; the movement title stands in.
        const pugi::xml_node work = xmlFirstChild(root, "work");
        score.title = work && !xmlFirstChild(work, "work-title") ? QString() : xmlSubElementStringValue(root);
        if (score.title.isEmpty()) {
            score.title = xmlStringValue(root, "movement-title");
        }
        readChildren(root, "Score.parseXml", [&](pugi::xml_node, const char *name) {
            // Titles and page layout: the title is read above, the parts below.
            return xmlNameIs(name, "part") || xmlNameIs(name, "part-list") || xmlNameIs(name, "credit")
                   || xmlNameIs(name, "movement-title") || xmlNameIs(name, "identification")
                   || xmlNameIs(name, "work") || xmlNameIs(name, "defaults");
        });
        // The instrumental parts are read once the voices are: what the voices say of
        // metre and tempo comes first, and the accompaniment only fills in what they leave out.
        std::vector<std::pair<pugi::xml_node, std::unique_ptr<Part>>> instrumental;
        for (std::size_t k = 0; k < document.partCount(); ++k) {
            const pugi::xml_node c = document.part(k);
            const PartVoice voice = voiceOfPart(root, c);
            // A part without a voice name and without words is no voice.
            if (!partMayBeSung(c, voice.name, voice.abbreviation)) {
                instrumental.emplace_back(c, nullptr);
                continue;
            }
            auto part = std::make_unique<Part>();
            readPart(c, *part, voice);
            // Its notes are read: a part no name made a voice takes one from their range now.
            if (settleVoiceFromNotes(*part)) {
                score.parts.push_back(std::move(part));
                // A voice in the model leaves the document, so its memory serves the next
                // part's notes: a large score is not held twice at once.
                document.release(k);
            } else {
                instrumental.emplace_back(c, std::move(part));
            }
        }
        readAccompaniment(root, instrumental);
    });
}

ScoreReader::PartVoice ScoreReader::voiceOfPart(pugi::xml_node root, pugi::xml_node partElement) const
{
    const QString id = xmlStringAttribute(partElement, "id");
    PartVoice voice;
    // A part the part list forgot is still music: it goes by its id, and its
    // words and range decide whether it is sung, as for any unnamed part.
    pugi::xml_node scorePart;
    const pugi::xml_node list = xmlFirstChild(root, "part-list");
    const QByteArray wanted = id.toUtf8();
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && xmlIsNamed(c, "score-part")
            && std::strcmp(c.attribute("id").value(), wanted.constData()) == 0) {
            scorePart = c;
            break;
        }
    }
    if (!scorePart) {
        logLine(QStringLiteral("Score.parseXml : part ") + id
                + QStringLiteral(" has no score-part in the part list; it is read under its id"));
        voice.name = id;
    } else {
        voice.name = xmlStringValue(scorePart, "part-name");
        voice.abbreviation = xmlStringValue(scorePart, "part-abbreviation");
    }
    // partMayBeSung and settleVoiceFromNotes say what becomes of a part no name makes a voice.
    const NamedVoice named = voiceFromName(voice.name, voice.abbreviation);
    voice.instrument = named.instrument;
    voice.voiceName = named.voiceName;
    return voice;
}

void ScoreReader::readPart(pugi::xml_node element, Part &part, const PartVoice &voice)
{
    Score &s = score;
    part.parent = &s;
    part.partIndex = static_cast<int>(s.parts.size());
    part.ownParameters = std::make_unique<PartCurrentParameters>(&s);
    part.partParameters = part.ownParameters.get();
    part.scoreTempo = nullptr;
    // Slurs and ties never span two parts.
    openTieParts.clear();
    openSlurParts.clear();
    partUnit = 0;
    divisionsInForce = 0;
    voiceTexts.clear();
    openBeams.clear();
    readLevel(OnError::logAndRaise, [] { return QStringLiteral("Part.parseXml: "); }, [&] {
        part.id = xmlStringAttribute(element, "id");
        part.partName = voice.name;
        part.partAbbreviation = voice.abbreviation;
        part.instrument = voice.instrument;
        part.voiceName = voice.voiceName;
        part.recognisedBy = RecognisedBy::name;
        // Room for every measure at once: growing the list step by step costs
        // more than counting (later parts are as long as the first).
        if (s.parts.empty()) {
            size_t count = 0;
            forEachChildElement(element, [&](pugi::xml_node) { ++count; });
            part.measures.reserve(count);
        } else {
            part.measures.reserve(s.parts.front()->measures.size());
        }
        readChildren(element, "Part.parseXml", [&](pugi::xml_node c, const char *name) {
            if (!xmlNameIs(name, "measure")) {
                return false;
            }
            std::unique_ptr<Measure> m(new Measure);
            readMeasure(c, part, *m);
            part.measures.push_back(std::move(m));
            return true;
        });
        closeOpenBeams(part);
    });
}

// ---------------------------------------------------------------- measures

void ScoreReader::readMeasure(pugi::xml_node element, Part &p, Measure &measure)
{
    measure.parent = &p;
    const char *numberText = xmlAttributeValue(element, "number");
    measure.number = numberText ? xmlInternedText(numberText) : QString();
    measure.indexInPart = static_cast<int>(p.measures.size());
    // Notation programs write numbers such as "4a" or "X1": such a measure takes
    // the number it starts with, or counts on from the one before.
    if (auto v = leadingXmlInteger(numberText ? numberText : "")) {
        measure.numberValue = *v;
    } else {
        measure.numberValue = (p.measures.empty() ? 0 : p.measures.back()->numberValue) + 1;
    }
    // Measures of a part tend to hold alike numbers of notes. Counting them
    // first would cost a second walk over elements that are far apart in memory.
    measure.notes.reserve(p.measures.empty() ? 8 : std::max<size_t>(p.measures.back()->notes.size(), 4));
    cursor = 0;
    lastStart = 0;
    reach = 0;
    // The singer is told the measure and the part; the log keeps the reader's levels.
    const auto place = [&](const std::exception &e) {
        const auto *problem = dynamic_cast<const ReadProblemError *>(&e);
        const QString name = !p.voiceName.isEmpty() ? p.voiceName : !p.partName.isEmpty() ? p.partName : p.id;
        return ReadProblemError(problem ? problem->problem : ReadProblem::unreadable, errorText(e),
                                problem && !problem->measure.isEmpty() ? problem->measure : measure.number,
                                problem && !problem->part.isEmpty() ? problem->part : name);
    };
    try {
        readLevel(
            OnError::logAndRaise,
            [&] {
                return QStringLiteral("Measure.parseXml: part: ") + num(p.partIndex) + QStringLiteral(" measure: ")
                       + measure.number + QStringLiteral(" - ");
            },
            [&] {
                readChildren(element, "Measure.parseXml", [&](pugi::xml_node c, const char *name) {
                    if (xmlNameIs(name, "note")) {
                        // Every member has its initialiser: no zero-filling of the whole note first.
                        std::unique_ptr<Note> n(new Note);
                        readNote(c, measure, *n);
                        measure.notes.push_back(std::move(n));
                    } else if (xmlNameIs(name, "attributes")) {
                        auto a = std::make_unique<Attributes>();
                        readAttributes(c, p, *a);
                        if (a->divisions > 0) {
                            divisionsChange(p, measure, a->divisions);
                        }
                        measure.attributes = std::move(a);
                    } else if (xmlNameIs(name, "barline")) {
                        auto b = std::make_unique<BarLine>();
                        readBarLine(c, *b);
                        readBarLineOrderMarks(c, *b, measure);
                        // Some programs write a repeat and an ending's end at one bar line as two
                        // barline elements: the second adds to the first rather than replacing it.
                        if (b->location == BarLineLocation::left) {
                            if (measure.leftBarLine) {
                                mergeBarLine(*measure.leftBarLine, *b);
                            } else {
                                measure.leftBarLine = std::move(b);
                            }
                            measure.rightBarLine.reset();
                        } else if (measure.rightBarLine) {
                            mergeBarLine(*measure.rightBarLine, *b);
                        } else {
                            measure.rightBarLine = std::move(b);
                        }
                    } else if (xmlNameIs(name, "print") || xmlNameIs(name, "time")) {
                        // Nothing here is drawn.
                    } else if (xmlNameIs(name, "backup") || xmlNameIs(name, "forward")) {
                        moveCursor(c, measure, xmlNameIs(name, "backup"));
                    } else if (xmlNameIs(name, "direction")) {
                        auto d = std::make_unique<Direction>();
                        readDirection(c, p, measure, *d);
                        measure.directions.push_back(std::move(d));
                        readJumpMarks(c, measure);
                    } else if (xmlNameIs(name, "sound")) {
                        // A sound element of its own, outside a direction, carries jumps such as da capo.
                        readJumpMarks(c, measure);
                    } else {
                        return false;
                    }
                    return true;
                });
            });
    } catch (const std::exception &e) {
        throw place(e);
    }
    // A measure is as long as the furthest its notes and forwards reach (the layout adds grace notes).
    measure.duration = static_cast<int>(std::min<std::int64_t>(reach, INT_MAX));
}

void ScoreReader::readAttributes(pugi::xml_node element, Part &part, Attributes &attributes)
{
    readLevel(OnError::raise, [] { return QStringLiteral("Attributes.parseXml: "); }, [&] {
        readChildren(element, "Attributes.parseXml", [&](pugi::xml_node c, const char *name) {
            if (xmlNameIs(name, "divisions")) {
                const std::string text = xmlTextUtf8(c);
                const auto v = parseXmlInteger(text.c_str());
                if (!v) {
                    throw ReadProblemError(ReadProblem::unreadableDivisions, QStringLiteral("divisions: \"")
                                               + QString::fromStdString(text) + QStringLiteral("\" is not an integer"));
                }
                if (*v < 0) {
                    throw ReadProblemError(ReadProblem::unreadableDivisions,
                                           QStringLiteral("divisions: ") + num(*v) + QStringLiteral(" is negative"));
                }
                // The part's unit follows in readMeasure (divisionsChange); 0 says nothing.
                attributes.divisions = *v;
            } else if (xmlNameIs(name, "clef")) {
                attributes.clefSign = xmlStringValue(c, "sign");
                attributes.clefOctaveChange = xmlIntValue(c, "clef-octave-change");
                if (part.measures.empty()) {
                    part.partParameters->clefOctaveChange = attributes.clefOctaveChange;
                }
                part.partParameters->setInitialClef(attributes.clefSign, part.instrument);
                if (attributes.clefOctaveChange < 0 && part.partParameters->clef == Clef::treble) {
                    part.partParameters->clef = Clef::trebleTenor; // a treble clef with an 8 under it
                }
            } else if (xmlNameIs(name, "time")) {
                attributes.beats = xmlIntValue(c, "beats");
                attributes.beatType = xmlIntValue(c, "beat-type");
                if (!(part.beats != 0 && part.beatType != 0)) {
                    part.beats = attributes.beats;
                    part.beatType = attributes.beatType;
                    score.setDefaultTimeSignature(attributes.beats, attributes.beatType);
                }
            } else if (xmlNameIs(name, "key")) {
                attributes.fifths = xmlIntValue(c, "fifths");
                if (part.partParameters->fifths == 0) {
                    part.partParameters->fifths = attributes.fifths;
                    part.partParameters->scale = scaleFromFifths(attributes.fifths);
                }
            } else if (xmlNameIs(name, "staves") || xmlNameIs(name, "staff") || xmlNameIs(name, "staff-details")) {
                // One staff per part is drawn.
            } else {
                return false;
            }
            return true;
        });
    });
}

void ScoreReader::readBarLine(pugi::xml_node element, BarLine &barLine)
{
    // A barline that cannot be read keeps what was read; the measure goes on.
    readLevel(
        OnError::logOnly,
        [&] { return QStringLiteral("BarLine.parseXml: ") + xmlToString(element) + QStringLiteral(", "); },
        [&] {
            const char *location = xmlAttributeValue(element, "location");
            barLine.location = lookup(locationTexts, location ? location : "right", BarLineLocation::unknown);
            readChildren(element, "BarLine.parseXml", [&](pugi::xml_node c, const char *name) {
                if (xmlNameIs(name, "bar-style")) {
                    barLine.style = lookup(styleTexts, xmlTextUtf8(c).c_str(), BarLineStyle::unknown);
                } else if (xmlNameIs(name, "ending")) {
                    const char *type = xmlAttributeValue(c, "type");
                    barLine.ending =
                        type ? lookup(endingTexts, type, BarLineEndingType::unknown) : BarLineEndingType::unknown;
                } else if (xmlNameIs(name, "repeat")) {
                    const char *direction = xmlAttributeValue(c, "direction");
                    barLine.repeat =
                        direction ? lookup(repeatTexts, direction, BarLineRepeat::unknown) : BarLineRepeat::unknown;
                } else {
                    return false;
                }
                return true;
            });
        });
}

void ScoreReader::readDirection(pugi::xml_node element, Part &part, Measure &m, Direction &direction)
{
    direction.measure = &m;
    // The direction belongs to the next note read.
    direction.noteIndex = static_cast<int>(m.notes.size());
    readLevel(OnError::raise, [] { return QStringLiteral("Direction.parseXml: "); }, [&] {
        readChildren(element, "Direction.parseXml", [&](pugi::xml_node c, const char *name) {
            if (xmlNameIs(name, "direction-type")) {
                // When a direction-type holds several marks, the last one decides.
                forEachChildElement(c, [&](pugi::xml_node t) {
                    const char *tname = xmlLocalName(t);
                    direction.kind = QString::fromUtf8(tname);
                    if (xmlNameIs(tname, "words") || xmlNameIs(tname, "rehearsal")) {
                        direction.text = xmlText(t);
                    } else if (xmlNameIs(tname, "wedge")) {
                        direction.text = xmlStringAttribute(t, "type");
                    } else if (xmlNameIs(tname, "dynamics")) {
                        const pugi::xml_node first =
                            t.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
                        if (!first) {
                            throw ReadProblemError(ReadProblem::unreadableMark,
                                                   QStringLiteral("dynamics: the element names no dynamic"));
                        }
                        direction.text = QString::fromUtf8(xmlLocalName(first));
                    } else if (xmlNameIs(tname, "metronome")) {
                        direction.value = xmlIntValue(t, "per-minute");
                        direction.text = xmlStringValue(t, "beat-unit", QStringLiteral("?"));
                        direction.beatUnitValue = beatUnitValueFromText(direction.text);
                        readMetronomeTempo(t, direction);
                        if (part.perMinute == 0) {
                            part.perMinute = direction.value;
                        }
                        if (part.beatUnit == 0) {
                            part.beatUnit = direction.beatUnitValue;
                        }
                        score.setDefaultMetronome(direction.value, direction.beatUnitValue);
                        logLine(QStringLiteral("Direction.parseXml ") + part.id + QLatin1Char('-') + num(m.numberValue)
                                + QStringLiteral(" - metronome : per-minute ") + num(direction.value)
                                + QStringLiteral(" beat-unit ") + direction.text + QLatin1Char(' ')
                                + num(direction.beatUnitValue));
                    } else if (xmlNameIs(tname, "segno")) {
                        direction.text = QStringLiteral("segno");
                    }
                });
            } else if (xmlNameIs(name, "staff") || xmlNameIs(name, "offset") || xmlNameIs(name, "voice")) {
                // Placement, and the voice the direction belongs to: only where it is drawn.
            } else if (xmlNameIs(name, "sound")) {
                const char *tempoText = xmlAttributeValue(c, "tempo");
                const std::optional<int> tempo = tempoText ? parseXmlInteger(tempoText) : std::nullopt;
                direction.value = tempo.value_or(direction.value);
                direction.value = xmlIntAttribute(c, "dynamics", direction.value);
                direction.soundTempo = tempoText ? positiveNumber(tempoText) : 0;
                // Only a tempo attribute is a tempo: a dynamics percentage must not set the speed.
                if (part.soundTempo == 0 && tempo.value_or(0) != 0) {
                    part.soundTempo = *tempo;
                    score.setDefaultSoundTempo(*tempo);
                }
            } else {
                return false;
            }
            return true;
        });
    });
}

// ---------------------------------------------------------------- notes

void ScoreReader::readNote(pugi::xml_node element, Measure &m, Note &note)
{
    note.parent = &m;
    Part &part = *m.part();
    Note *chordHead = nullptr;
    bool hasVoice = false;
    readLevel(
        OnError::raise,
        [&] { return QStringLiteral("Note.parseXml : ") + xmlToString(element) + QStringLiteral(" : "); },
        [&] {
            readChildren(element, "Note.parseXml", [&](pugi::xml_node c, const char *name) -> bool {
                switch (name[0]) {
                case 'a':
                    if (xmlNameIs(name, "accidental")) {
                        const XmlTextView t(c);
                        note.accidental = t == "sharp" ? Accidental::sharp
                                          : t == "flat" ? Accidental::flat
                                                        : Accidental::natural;
                        return true;
                    }
                    break;
                case 'b':
                    if (xmlNameIs(name, "beam")) {
                        const int number = xmlIntAttribute(c, "number", 0);
                        const XmlTextView text(c);
                        if (part.beamCount == 0 && !(text == "begin")) {
                            // Some programs mark lone eighths "end": with no beam
                            // begun there is nothing to join, so the note stays unbeamed.
                            logLine(QStringLiteral("Note.parseXml : beam ") + num(number) + QStringLiteral(" \"")
                                    + QString::fromUtf8(text.c_str()) + QStringLiteral("\" in measure ") + m.number
                                    + QStringLiteral(" joins no beam: none has begun in this part"));
                            return true;
                        }
                        BeamPart &end = part.beamPartStore.emplace_back();
                        end.beamNumber = number;
                        end.note = &note;
                        bool joined = false;
                        try {
                            joined = registerBeamEnd(part, end, text.c_str());
                        } catch (...) {
                            part.beamPartStore.pop_back();
                            throw;
                        }
                        if (!joined) {
                            // A stray end costs its beam, never the note. A hook is a
                            // partial beam of its own note: it joins nothing by nature.
                            const bool hook = end.beamType == BeamType::forwardhook
                                              || end.beamType == BeamType::backwardhook;
                            part.beamPartStore.pop_back();
                            if (!hook) {
                                logLine(QStringLiteral("Note.parseXml : beam ") + num(number) + QStringLiteral(" \"")
                                        + QString::fromUtf8(text.c_str()) + QStringLiteral("\" in measure ")
                                        + m.number + QStringLiteral(" joins no open beam"));
                            }
                            return true;
                        }
                        if (number == 1) {
                            note.beamPart1 = &end;
                        } else if (number == 2) {
                            note.beamPart2 = &end;
                        } else if (number == 3) {
                            note.beamPart3 = &end;
                        }
                        return true;
                    }
                    break;
                case 'c':
                    if (xmlNameIs(name, "chord")) {
                        if (!lastNote) {
                            throw ReadProblemError(ReadProblem::loneChordNote,
                                                   QStringLiteral("chord: there is no note before it to join"));
                        }
                        chordHead = lastNote;
                        note.chordPrevious = lastNote;
                        return true;
                    }
                    break;
                case 'd':
                    if (xmlNameIs(name, "duration")) {
                        const XmlTextView t(c);
                        const auto v = parseXmlInteger(t.c_str());
                        if (!v) {
                            throw ReadProblemError(ReadProblem::noDuration, QStringLiteral("duration: \"")
                                                   + QString::fromUtf8(t.c_str()) + QStringLiteral("\" is not an integer"));
                        }
                        if (*v < 0) {
                            throw ReadProblemError(ReadProblem::noDuration,
                                                   QStringLiteral("duration: ") + num(*v) + QStringLiteral(" is negative"));
                        }
                        note.duration = inUnit(*v);
                        return true;
                    }
                    if (xmlNameIs(name, "dot")) {
                        note.isDotted = true;
                        return true;
                    }
                    break;
                case 'g':
                    if (xmlNameIs(name, "grace")) {
                        note.isGrace = true;
                        return true;
                    }
                    break;
                case 'i':
                    if (xmlNameIs(name, "instrument")) {
                        return true;
                    }
                    break;
                case 'l':
                    if (xmlNameIs(name, "lyric")) {
                        // A lyric that fails to read fails the whole note, which is then dropped.
                        readLyric(c, note.lyrics.emplace_back());
                        return true;
                    }
                    break;
                case 'n':
                    if (xmlNameIs(name, "notations")) {
                        readNotations(c, note);
                        return true;
                    }
                    break;
                case 'p':
                    if (xmlNameIs(name, "pitch")) {
                        readPitch(c, note.pitch.emplace());
                        return true;
                    }
                    break;
                case 'r':
                    if (xmlNameIs(name, "rest")) {
                        note.isRest = true;
                        Pitch p;
                        readRestPitch(c, p);
                        note.pitch = std::move(p);
                        return true;
                    }
                    break;
                case 's':
                    if (xmlNameIs(name, "stem")) {
                        note.stemDirection = XmlTextView(c) == "down" ? -1 : 1;
                        return true;
                    }
                    if (xmlNameIs(name, "staff")) {
                        return true;
                    }
                    break;
                case 't':
                    if (xmlNameIs(name, "type")) {
                        // Note values beyond the seven drawn ones (breve, long, 128th) are kept as unknown.
                        note.noteType = lookup(noteTypeList, XmlTextView(c).c_str(), NoteType::unknown);
                        return true;
                    }
                    if (xmlNameIs(name, "tie") || xmlNameIs(name, "time-modification")) {
                        // Ties are read from the notations; a tuplet's duration is already its sounding length.
                        return true;
                    }
                    break;
                case 'u':
                    if (xmlNameIs(name, "unpitched")) {
                        // Drawn where its display step and octave say (the middle line without them).
                        note.isUnpitched = true;
                        Pitch p;
                        p.step = xmlShortText(xmlFirstChild(c, "display-step"));
                        p.octave = xmlShortText(xmlFirstChild(c, "display-octave"));
                        if (p.step.isEmpty() || p.octave.isEmpty()) {
                            p.step = QStringLiteral("B");
                            p.octave = QStringLiteral("4");
                        }
                        note.pitch = std::move(p);
                        return true;
                    }
                    break;
                case 'v':
                    if (xmlNameIs(name, "voice")) {
                        // Voices are names ("1", "X", "14"): each takes a slot in the order met.
                        hasVoice = true;
                        note.voice = voiceSlot(part, XmlTextView(c).c_str());
                        note.subVoiceNo = note.voice;
                        return true;
                    }
                    break;
                default:
                    break;
                }
                return false;
            });
            if (!hasVoice) {
                // A note without a voice is in voice 1.
                note.voice = voiceSlot(part, "1");
                note.subVoiceNo = note.voice;
            }
            if (!note.isRest) {
                if (!note.pitch) {
                    throw ReadProblemError(ReadProblem::noPitch, QStringLiteral("the note has neither a pitch nor a rest"));
                }
                // The natural step and octave; anything outside C1 to B6 is the last tone.
                note.baseTone = BaseTone::b6;
                const QString &step = note.pitch->step;
                const QString &octave = note.pitch->octave;
                if (step.size() == 1 && octave.size() == 1 && octave[0] >= QLatin1Char('1')
                    && octave[0] <= QLatin1Char('6')) {
                    static constexpr char16_t letters[] = u"CDEFGAB";
                    const char16_t s = step[0].unicode();
                    for (int at = 0; at < 7; ++at) {
                        if (letters[at] == s) {
                            note.baseTone = static_cast<BaseTone>((octave[0].unicode() - '1') * 7 + at);
                            break;
                        }
                    }
                }
            }
            const int typeIndex = static_cast<int>(note.noteType);
            if (typeIndex < static_cast<int>(score.noteTypeCount.size())) {
                ++score.noteTypeCount[static_cast<size_t>(typeIndex)];
            }
        });
    // Linked only once the note is whole, so a failed note leaves no link behind.
    if (chordHead) {
        chordHead->chordNext = &note;
    }
    lastNote = &note;
    // A sung note without a beam after beamed ones ends their group, ended or not.
    if (!chordHead && !note.isGrace && !note.isRest && !note.beamPart1 && !note.beamPart2 && !note.beamPart3
        && !openBeams.empty()) {
        closeOpenBeams(part);
    }
    // A chord's notes start together; a grace note takes no time of the measure.
    if (chordHead) {
        note.startDuration = static_cast<int>(lastStart);
        reach = std::max<std::int64_t>(reach, lastStart + note.duration);
    } else {
        note.startDuration = static_cast<int>(cursor);
        lastStart = cursor;
        if (!note.isGrace) {
            cursor += note.duration;
            if (cursor > INT_MAX) {
                throw ReadProblemError(ReadProblem::tooLong,
                                       QStringLiteral("the length of a measure is too large: ") + QString::number(cursor));
            }
            reach = std::max(reach, cursor);
        }
    }
}

void ScoreReader::readPitch(pugi::xml_node element, Pitch &pitch)
{
    readLevel(
        OnError::raise,
        [&] { return QStringLiteral("Pitch.parseXml: ") + xmlToString(element) + QLatin1Char(' '); },
        [&] {
            readChildren(element, "Pitch.parseXml", [&](pugi::xml_node c, const char *name) {
                if (xmlNameIs(name, "step")) {
                    pitch.step = xmlShortText(c);
                } else if (xmlNameIs(name, "octave")) {
                    pitch.octave = xmlShortText(c);
                } else if (xmlNameIs(name, "alter")) {
                    // Microtones (quarter tones and the like) are played at the nearest semitone.
                    const XmlTextView view(c);
                    if (auto v = parseXmlInteger(view.c_str())) {
                        pitch.alter = *v;
                    } else {
                        const std::string text = view.c_str();
                        bool ok = false;
                        const double d = QString::fromStdString(text).trimmed().toDouble(&ok);
                        if (!ok || !std::isfinite(d) || std::fabs(d) > 1000) {
                            throw ReadProblemError(ReadProblem::unreadablePitch,
                                                   QStringLiteral("alter: \"") + QString::fromStdString(text)
                                                       + QStringLiteral("\" is not a number of semitones"));
                        }
                        pitch.alter = static_cast<int>(std::lround(d));
                    }
                } else {
                    return false;
                }
                return true;
            });
        });
}

void ScoreReader::readRestPitch(pugi::xml_node element, Pitch &pitch)
{
    // The display position stays in the pitch; every rest is drawn at one height.
    readChildren(element, "Pitch.parseRestXml", [&](pugi::xml_node c, const char *name) {
        if (xmlNameIs(name, "display-step")) {
            pitch.step = xmlShortText(c);
        } else if (xmlNameIs(name, "display-octave")) {
            pitch.octave = xmlShortText(c);
        } else {
            return false;
        }
        return true;
    });
}

void ScoreReader::readLyric(pugi::xml_node element, Lyric &lyric)
{
    readLevel(OnError::raise, [] { return QStringLiteral("Lyric.parseXml: "); }, [&] {
        readChildren(element, "Lyric.parseXml", [&](pugi::xml_node c, const char *name) {
            if (xmlNameIs(name, "syllabic")) {
                lyric.syllabic = lookup(syllabicTexts, XmlTextView(c).c_str(), LyricSyllabic::unknown);
            } else if (xmlNameIs(name, "text")) {
                lyric.text = xmlText(c);
            } else if (xmlNameIs(name, "extend")) {
                // Only a line's start (or an extend without a type) draws one; its stop ends it.
                const char *type = xmlAttributeValue(c, "type");
                lyric.extend = !type || xmlSameText(type, "start") || xmlSameText(type, "continue");
            } else {
                return false;
            }
            return true;
        });
    });
}

void ScoreReader::readNotations(pugi::xml_node element, Note &note)
{
    // A notation that cannot be read ends this notations element; the note goes on.
    readLevel(OnError::logOnly, [] { return QStringLiteral("_parseNotations: "); }, [&] {
        readChildren(element, "_parseNotations", [&](pugi::xml_node c, const char *name) {
            if (xmlNameIs(name, "tied") || xmlNameIs(name, "slur")) {
                Notation n;
                readNotation(c, note, n);
                note.notations.push_back(std::move(n));
            } else if (xmlNameIs(name, "fermata")) {
                const char *type = xmlAttributeValue(c, "type");
                note.fermata = type && xmlSameText(type, "inverted") ? -1 : 1;
            } else if (xmlNameIs(name, "tuplet") || xmlNameIs(name, "articulations")
                       || xmlNameIs(name, "arpeggiate")) {
                // Not drawn and not played.
            } else {
                return false;
            }
            return true;
        });
    });
}

void ScoreReader::readNotation(pugi::xml_node element, Note &note, Notation &notation)
{
    notation.name = xmlInternedText(xmlLocalName(element));
    forEachAttribute(element, [&](const char *key, const char *value) {
        notation.attributes[xmlInternedText(key)] = xmlInternedText(value);
    });
    Part &part = *note.part();
    static const QString numberKey = QStringLiteral("number");
    static const QString typeKey = QStringLiteral("type");
    static const QString orientationKey = QStringLiteral("orientation");
    auto attr = [&](const QString &key) -> const QString * {
        auto it = notation.attributes.find(key);
        return it == notation.attributes.end() ? nullptr : &it->second;
    };
    if (notation.name == QLatin1String("slur")) {
        // Only slurs numbered 1 and 2 have a place in the note.
        const QString *number = attr(numberKey);
        SlurOrTiePart **slot = nullptr;
        if (number && *number == QLatin1String("1")) {
            slot = &note.slurPart1;
        } else if (number && *number == QLatin1String("2")) {
            slot = &note.slurPart2;
        }
        if (slot) {
            *slot = registerSlurOrTieEnd(part, false, note, number, attr(typeKey), attr(orientationKey));
        }
    } else if (notation.name == QLatin1String("tied")) {
        // Continue and let-ring ends are not joined.
        const QString *type = attr(typeKey);
        SlurOrTiePart **slot = nullptr;
        if (type && *type == QLatin1String("start")) {
            slot = &note.tieStartPart;
        } else if (type && *type == QLatin1String("stop")) {
            slot = &note.tieStopPart;
        }
        if (slot) {
            *slot = registerSlurOrTieEnd(part, true, note, attr(numberKey), type, attr(orientationKey));
        }
    }
}

// ---------------------------------------------------------------- texts

std::unique_ptr<Score> readScore(QByteArray utf8, std::size_t helperFrom)
{
    // The model copies what it keeps, so the document goes part by part as the score is read.
    ScoreBytes document(std::move(utf8), helperFrom);
    auto score = std::make_unique<Score>();
    try {
        ScoreReader(*score).read(document);
    } catch (const std::exception &) {
        // A part that does not parse: the parser's own error, as a parse of the whole text gives it.
        if (const ReadProblemError *parseError = document.partParseError()) {
            throw *parseError;
        }
        throw;
    }
    score->textHash = document.hash();
    return score;
}
