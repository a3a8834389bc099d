#include "core/model/music_model.h"

#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/settings/logging.h"
#include "core/reading/music_xml.h"
#include "core/reading/play_order_marks.h"
#include "core/reading/voice_names.h"

#include <QFuture>
#include <QStringEncoder>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

namespace {

// Tempo products of real scores leave 64 bits (10080 divisions times a minute in
// milliseconds times a speed), so the exact quotients are formed in 128 bits.
__extension__ typedef __int128 int128;

[[noreturn]] void raise(const QString &text) { throw std::runtime_error(text.toStdString()); }

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString num(double v) { return QString::number(v); }
QString num(long long v) { return QString::number(v); }
QString num(int v) { return QString::number(v); }

// Durations are ints in the model; sums that leave that range are refused
// rather than wrapped round.
int checkedInt(std::int64_t v, const char *what)
{
    if (v > INT_MAX || v < INT_MIN) {
        raise(QString::fromUtf8(what) + QStringLiteral(" is too large: ") + num(static_cast<long long>(v)));
    }
    return static_cast<int>(v);
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

template <size_t N>
QString enumName(const char *prefix, const std::array<const char *, N> &names, int v)
{
    if (v < 0 || v >= static_cast<int>(N)) {
        return QString::fromUtf8(prefix) + QStringLiteral(".?");
    }
    return QString::fromUtf8(prefix) + QLatin1Char('.') + QString::fromUtf8(names[static_cast<size_t>(v)]);
}

// Index of text in a list of C names, -1 when absent.
template <size_t N>
int indexIn(const std::array<const char *, N> &names, const char *text)
{
    for (size_t i = 0; i < N; ++i) {
        if (names[i][0] == text[0] && xmlraw::sameText(names[i], text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

constexpr std::array<const char *, 8> instrumentNames = {"soprano", "alt", "tenor", "basso", "solo", "sa", "tb",
                                                         "instrumental"};
constexpr std::array<const char *, 42> baseToneNames = {
    "c1", "d1", "e1", "f1", "g1", "a1", "b1", "c2", "d2", "e2", "f2", "g2", "a2", "b2",
    "c3", "d3", "e3", "f3", "g3", "a3", "b3", "c4", "d4", "e4", "f4", "g4", "a4", "b4",
    "c5", "d5", "e5", "f5", "g5", "a5", "b5", "c6", "d6", "e6", "f6", "g6", "a6", "b6"};
constexpr std::array<const char *, 12> scaleNames = {"cMajor",      "cSharpMajor", "dMajor", "dSharpMajor",
                                                     "eMajor",      "fMajor",      "fSharpMajor", "gMajor",
                                                     "gSharpMajor", "aMajor",      "aSharpMajor", "bMajor"};
constexpr std::array<const char *, 9> noteTypeNames = {"whole", "half", "quarter", "eighth", "a16th",
                                                       "a32th", "a64th", "nul",     "unknown"};
constexpr std::array<const char *, 6> beamTypeNames = {"begin", "end", "contnue", "forwardhook", "backwardhook",
                                                       "unknown"};
constexpr std::array<const char *, 4> locationNames = {"left", "right", "nul", "unknown"};
constexpr std::array<const char *, 8> styleNames = {"lightlight", "light", "regular", "lightheavy",
                                                    "heavylight", "heavy", "nul",     "unknown"};
constexpr std::array<const char *, 4> repeatNames = {"forward", "backward", "nul", "unknown"};
constexpr std::array<const char *, 5> endingNames = {"start", "stop", "discontinue", "nul", "unknown"};
constexpr std::array<const char *, 6> syllabicNames = {"single", "begin", "middle", "end", "nul", "unknown"};
constexpr std::array<const char *, 3> clefNames = {"treble", "trebleTenor", "bass"};
constexpr std::array<const char *, 4> accidentalNames = {"sharp", "flat", "natural", "nul"};

// The recognised texts of the reading, in enumeration order.
constexpr std::array<const char *, 2> locationTexts = {"left", "right"};
constexpr std::array<const char *, 6> styleTexts = {"light-light", "light", "regular", "light-heavy", "heavy-light",
                                                    "heavy"};
constexpr std::array<const char *, 2> repeatTexts = {"forward", "backward"};
constexpr std::array<const char *, 3> endingTexts = {"start", "stop", "discontinue"};
constexpr std::array<const char *, 4> syllabicTexts = {"single", "begin", "middle", "end"};
constexpr std::array<const char *, 5> beamTexts = {"begin", "end", "continue", "forward hook", "backward hook"};

template <typename E, size_t N>
E lookup(const std::array<const char *, N> &texts, const char *text, E unknown)
{
    const int i = indexIn(texts, text);
    return i < 0 ? unknown : static_cast<E>(i);
}

int measureIndexOf(const Note *note)
{
    const Measure *m = note ? note->measure() : nullptr;
    return m ? m->indexInPart : 0;
}

// Half-away-from-zero rounding of n / d for d > 0.
std::int64_t roundedQuotient(int128 n, int128 d)
{
    const bool negative = n < 0;
    if (negative) {
        n = -n;
    }
    int128 q = (2 * n + d) / (2 * d);
    if (negative) {
        q = -q;
    }
    if (q > std::numeric_limits<std::int64_t>::max()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (q < std::numeric_limits<std::int64_t>::min()) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(q);
}

int clampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// Builds under AddressSanitizer take every model object from the heap, so one
// used after it was dropped is still caught there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool slotsInUse = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool slotsInUse = false;
#else
constexpr bool slotsInUse = true;
#endif
#else
constexpr bool slotsInUse = true;
#endif

// Blocks of T-sized slots for the objects a score makes by the thousand
// (notes, measures, beams). Slots freed are listed per thread and used again
// first, oldest first: a score drops its objects in about the order it made
// them, so the next score gets them back in that order, mostly by rising
// address, and each slot is fetched while the one before it is being filled
// (taken newest first, every slot of a large score was a wait on memory).
// The blocks are never handed back, so a slot freed on another thread
// than the one that made it stays valid memory, and a later score reuses what
// an earlier one needed. A size other than T's (a derived class) goes to the heap.
template <typename T>
class SlotPool {
public:
    static void *take(std::size_t size)
    {
        if (!slotsInUse || size != sizeof(T)) {
            return ::operator new(size);
        }
        if (FreeSlot *slot = freeHead) {
            freeHead = slot->next;
            if (!freeHead) {
                freeTail = nullptr;
            } else {
                // The next one taken is written soon: have it on its way.
                __builtin_prefetch(freeHead, 1);
            }
            return slot;
        }
        if (blockNext == blockEnd) {
            blockNext = newBlock();
            blockEnd = blockNext + slotSize * slotsPerBlock;
        }
        void *p = blockNext;
        blockNext += slotSize;
        return p;
    }

    static void give(void *p, std::size_t size) noexcept
    {
        if (!p) {
            return;
        }
        if (!slotsInUse || size != sizeof(T)) {
            ::operator delete(p);
            return;
        }
        auto *slot = static_cast<FreeSlot *>(p);
        slot->next = nullptr;
        if (freeTail) {
            freeTail->next = slot;
        } else {
            freeHead = slot;
        }
        freeTail = slot;
    }

private:
    struct FreeSlot {
        FreeSlot *next;
    };
    static constexpr std::size_t slotAlign = std::max(alignof(std::max_align_t), alignof(T));
    static constexpr std::size_t slotSize = (std::max(sizeof(T), sizeof(FreeSlot)) + slotAlign - 1) / slotAlign * slotAlign;
    static constexpr std::size_t slotsPerBlock = 256;
    static inline thread_local FreeSlot *freeHead = nullptr;
    static inline thread_local FreeSlot *freeTail = nullptr;
    static inline thread_local std::byte *blockNext = nullptr;
    static inline thread_local std::byte *blockEnd = nullptr;

    static std::byte *newBlock()
    {
        static std::mutex mutex;
        // Kept for the whole process on purpose: a score held in a static may
        // drop its objects after every other static has gone.
        static auto *blocks = new std::vector<std::byte *>();
        auto *block = static_cast<std::byte *>(::operator new(slotSize * slotsPerBlock, std::align_val_t(slotAlign)));
        std::lock_guard<std::mutex> lock(mutex);
        blocks->push_back(block);
        return block;
    }
};

// A slot of a size class of the model's small containers.
template <std::size_t Bytes>
struct alignas(std::max_align_t) Cell {
    std::byte bytes[Bytes];
};

template <std::size_t Bytes>
void *takeCell()
{
    return SlotPool<Cell<Bytes>>::take(sizeof(Cell<Bytes>));
}

template <std::size_t Bytes>
void giveCell(void *p)
{
    SlotPool<Cell<Bytes>>::give(p, sizeof(Cell<Bytes>));
}

void parseNotations(Note &note, pugi::xml_node element, decltype(Note::notations) &out)
{
    try {
        forEachChildElement(element, [&](pugi::xml_node c) {
            const bool known = xmlMatchLocalName(c, [&](const char *name) {
                if (xmlNameIs(name, "tied") || xmlNameIs(name, "slur")) {
                    Notation n;
                    n.parseXml(note, c);
                    out.push_back(std::move(n));
                } else if (xmlNameIs(name, "fermata") || xmlNameIs(name, "tuplet")
                           || xmlNameIs(name, "articulations") || xmlNameIs(name, "arpeggiate")) {
                    // Not drawn and not played.
                } else {
                    return false;
                }
                return true;
            });
            if (!known) {
                logLine(QStringLiteral("_parseNotations : unknown child-element : ") + QString::fromUtf8(xmlLocalName(c)));
            }
        });
    } catch (const std::exception &e) {
        logLine(QStringLiteral("_parseNotations: ") + errorText(e));
    }
}

void orientationFromStems(const std::vector<SlurOrTiePart *> &parts, QString &orientation)
{
    if (!orientation.isEmpty()) {
        return;
    }
    for (const SlurOrTiePart *p : parts) {
        if (p->note && p->note->noteType != NoteType::whole) {
            orientation = p->note->stemDirection < 0 ? QStringLiteral("over") : QStringLiteral("under");
        }
    }
}

void closeSlur(Part &part, Score &score, SlurOrTiePart *stop)
{
    const int n = ++score.slurTieCounter;
    auto slur = std::make_unique<Slur>();
    slur->parts.reserve(2);
    const int stopIndex = measureIndexOf(stop->note);
    // The ends still open stay in the list in their order; kept in place so
    // the list keeps its room for the next ones.
    std::vector<SlurOrTiePart *> &open = score.openSlurParts;
    size_t kept = 0;
    for (SlurOrTiePart *e : open) {
        const bool inReach = measureIndexOf(e->note) + 5 >= stopIndex;
        if (e->number == stop->number) {
            e->id = n;
            if (inReach) {
                slur->parts.push_back(e);
                if (slur->orientation.isEmpty()) {
                    slur->orientation = e->orientation;
                }
            }
        } else if (inReach) {
            open[kept++] = e;
        }
    }
    open.resize(kept);
    orientationFromStems(slur->parts, slur->orientation);
    part.slurs.insert_or_assign(part.slurs.end(), n, std::move(slur));
}

void closeTie(Part &part, Score &score, SlurOrTiePart *stop)
{
    const int n = ++score.slurTieCounter;
    auto tie = std::make_unique<Tie>();
    tie->parts.reserve(2);
    const int stopIndex = measureIndexOf(stop->note);
    bool firstDone = false;
    std::vector<SlurOrTiePart *> &open = score.openTieParts;
    size_t kept = 0;
    for (SlurOrTiePart *e : open) {
        if (measureIndexOf(e->note) + 2 < stopIndex) {
            continue;
        }
        bool matches;
        if (!firstDone) {
            matches = (e->orientation == stop->orientation || e->orientation.isEmpty() || stop->orientation.isEmpty())
                      && e->number == stop->number;
        } else {
            matches = e == stop;
        }
        if (matches) {
            e->id = n;
            tie->parts.push_back(e);
            if (tie->orientation.isEmpty()) {
                tie->orientation = e->orientation;
            }
        } else {
            open[kept++] = e;
        }
        firstDone = true;
    }
    open.resize(kept);
    orientationFromStems(tie->parts, tie->orientation);
    if (tie->parts.size() != 2) {
        const Note *note = stop->note;
        const Measure *m = note ? note->measure() : nullptr;
        QString pitch;
        if (note && note->pitch) {
            pitch = note->pitch->step + note->pitch->octave;
        }
        logLine(QStringLiteral("Tie ") + num(static_cast<int>(tie->parts.size())) + QStringLiteral(" parts ")
                + part.voiceName + QLatin1Char(':') + (m ? m->number : QString()) + QLatin1Char(' ') + stop->type
                + QLatin1Char(' ') + num(stop->number) + QLatin1Char(' ') + pitch + QLatin1Char(' ')
                + stop->orientation + QLatin1Char(' '));
    }
    part.ties.insert_or_assign(part.ties.end(), n, std::move(tie));
}

} // namespace

// ---------------------------------------------------------------- memory

void *modelmemory::take(std::size_t bytes)
{
    if (bytes <= 16) return takeCell<16>();
    if (bytes <= 32) return takeCell<32>();
    if (bytes <= 48) return takeCell<48>();
    if (bytes <= 64) return takeCell<64>();
    if (bytes <= 96) return takeCell<96>();
    if (bytes <= 128) return takeCell<128>();
    return ::operator new(bytes);
}

void modelmemory::give(void *p, std::size_t bytes) noexcept
{
    if (bytes <= 16) return giveCell<16>(p);
    if (bytes <= 32) return giveCell<32>(p);
    if (bytes <= 48) return giveCell<48>(p);
    if (bytes <= 64) return giveCell<64>(p);
    if (bytes <= 96) return giveCell<96>(p);
    if (bytes <= 128) return giveCell<128>(p);
    ::operator delete(p);
}

// ---------------------------------------------------------------- enumerations

QString enumText(Instrument v) { return enumName("Instrument", instrumentNames, static_cast<int>(v)); }
QString enumText(BaseTone v) { return enumName("BaseTone", baseToneNames, static_cast<int>(v)); }
QString enumText(Scale v) { return enumName("Scale", scaleNames, static_cast<int>(v)); }
QString enumText(NoteType v) { return enumName("NoteType", noteTypeNames, static_cast<int>(v)); }
QString enumText(BeamType v) { return enumName("BeamType", beamTypeNames, static_cast<int>(v)); }
QString enumText(BarLineLocation v) { return enumName("BarLineLocation", locationNames, static_cast<int>(v)); }
QString enumText(BarLineStyle v) { return enumName("BarLineStyle", styleNames, static_cast<int>(v)); }
QString enumText(BarLineRepeat v) { return enumName("BarLineRepeat", repeatNames, static_cast<int>(v)); }
QString enumText(BarLineEndingType v) { return enumName("BarLineEndingType", endingNames, static_cast<int>(v)); }
QString enumText(LyricSyllabic v) { return enumName("LyricSyllabic", syllabicNames, static_cast<int>(v)); }
QString enumText(Clef v) { return enumName("Clef", clefNames, static_cast<int>(v)); }
QString enumText(Accidental v) { return enumName("Accidental", accidentalNames, static_cast<int>(v)); }

// ---------------------------------------------------------------- module functions

Instrument identifyInstrumentEnum(const QString &partName, const QString &partAbbreviation)
{
    const Instrument instrument = voiceFromName(partName, partAbbreviation).instrument;
    if (instrument == Instrument::instrumental) {
        logLine(QStringLiteral("identifyInstrument : ") + partName + QStringLiteral(" = instrumental"));
    }
    return instrument;
}

Scale scaleFromFifths(int fifths)
{
    switch (fifths) {
    case 1: return Scale::gMajor;
    case 2: return Scale::dMajor;
    case 3: return Scale::aMajor;
    case 4: return Scale::eMajor;
    case 5: return Scale::bMajor;
    case -1: return Scale::fMajor;
    case -2: return Scale::aSharpMajor;
    case -3: return Scale::dSharpMajor;
    case -4: return Scale::gSharpMajor;
    case -5: return Scale::cSharpMajor;
    case -6: return Scale::fSharpMajor;
    default: return Scale::cMajor;
    }
}

int beatUnitValueFromText(const QString &text)
{
    if (text == QLatin1String("whole")) return 1;
    if (text == QLatin1String("half")) return 2;
    if (text == QLatin1String("quarter")) return 4;
    if (text == QLatin1String("eighth")) return 8;
    if (text == QLatin1String("16th")) return 16;
    return 0;
}

int dynamicsVolume(const QString &text)
{
    // "mf" lies between "mp" and "f".
    static const std::pair<const char *, int> table[] = {{"fff", 100}, {"ff", 95}, {"mf", 65}, {"f", 75},
                                                         {"dim.", 65}, {"mp", 55}, {"p", 45},  {"pp", 35},
                                                         {"ppp", 30}};
    for (const auto &[t, v] : table) {
        if (text == QLatin1String(t)) {
            return v;
        }
    }
    return -1;
}

double noteLength(NoteType type)
{
    const int i = static_cast<int>(type);
    return i >= 0 && i < static_cast<int>(noteLengthList.size()) ? noteLengthList[static_cast<size_t>(i)] : 0.0;
}

int clefOffset(Clef clef)
{
    switch (clef) {
    case Clef::treble: return 23;
    case Clef::trebleTenor: return 16;
    case Clef::bass: return 11;
    }
    return 23;
}

// ---------------------------------------------------------------- small records

void Pitch::parseXml(pugi::xml_node element)
{
    try {
        forEachChildElement(element, [&](pugi::xml_node c) {
            const bool known = xmlMatchLocalName(c, [&](const char *name) {
                if (xmlNameIs(name, "step")) {
                    step = xmlShortText(c);
                } else if (xmlNameIs(name, "octave")) {
                    octave = xmlShortText(c);
                } else if (xmlNameIs(name, "alter")) {
                    // Microtones (quarter tones and the like) are played at the nearest semitone.
                    const XmlTextView view(c);
                    if (auto v = parseXmlInteger(view.c_str())) {
                        alter = *v;
                    } else {
                        const std::string text = view.c_str();
                        bool ok = false;
                        const double d = QString::fromStdString(text).trimmed().toDouble(&ok);
                        if (!ok || !std::isfinite(d) || std::fabs(d) > 1000) {
                            raise(QStringLiteral("alter: \"") + QString::fromStdString(text)
                                  + QStringLiteral("\" is not a number of semitones"));
                        }
                        alter = static_cast<int>(std::lround(d));
                    }
                } else {
                    return false;
                }
                return true;
            });
            if (!known) {
                logLine(QStringLiteral("Pitch.parseXml : unknown child-element : ") + QString::fromUtf8(xmlLocalName(c)));
            }
        });
    } catch (const std::exception &e) {
        raise(QStringLiteral("Pitch.parseXml: ") + xmlToString(element) + QLatin1Char(' ') + errorText(e));
    }
}

void Pitch::parseRestXml(pugi::xml_node element)
{
    forEachChildElement(element, [&](pugi::xml_node c) {
        const char *name = xmlLocalName(c);
        if (xmlNameIs(name, "display-step")) {
            step = xmlShortText(c);
        } else if (xmlNameIs(name, "display-octave")) {
            octave = xmlShortText(c);
        } else {
            logLine(QStringLiteral("Pitch.parseRestXml : unknown child-element : ") + QString::fromUtf8(name));
        }
    });
}

void Attributes::parseXml(pugi::xml_node element, Part &part)
{
    Score &score = *part.score();
    try {
        forEachChildElement(element, [&](pugi::xml_node c) {
            const char *name = xmlLocalName(c);
            if (xmlNameIs(name, "divisions")) {
                const std::string text = xmlTextUtf8(c);
                const auto v = parseXmlInteger(text.c_str());
                if (!v) {
                    raise(QStringLiteral("divisions: \"") + QString::fromStdString(text)
                          + QStringLiteral("\" is not an integer"));
                }
                if (*v < 0) {
                    raise(QStringLiteral("divisions: ") + num(*v) + QStringLiteral(" is negative"));
                }
                divisions = *v;
                if (part.divisions == 0) {
                    part.divisions = divisions;
                    score.setDefaultDivisions(divisions);
                }
            } else if (xmlNameIs(name, "clef")) {
                clefSign = xmlStringValue(c, "sign");
                part.partParameters->setInitialClef(clefSign, part.instrument);
            } else if (xmlNameIs(name, "time")) {
                beats = xmlIntValue(c, "beats");
                beatType = xmlIntValue(c, "beat-type");
                if (!(part.beats != 0 && part.beatType != 0)) {
                    part.beats = beats;
                    part.beatType = beatType;
                    score.setDefaultTimeSignature(beats, beatType);
                }
            } else if (xmlNameIs(name, "key")) {
                fifths = xmlIntValue(c, "fifths");
                if (part.partParameters->fifths == 0) {
                    part.partParameters->fifths = fifths;
                    part.partParameters->scale = scaleFromFifths(fifths);
                }
            } else if (xmlNameIs(name, "staves") || xmlNameIs(name, "staff")
                       || xmlNameIs(name, "staff-details")) {
                // One staff per part is drawn.
            } else {
                logLine(QStringLiteral("Attributes.parseXml : unknown child-element : ") + QString::fromUtf8(name));
            }
        });
    } catch (const std::exception &e) {
        raise(QStringLiteral("Attributes.parseXml: ") + errorText(e));
    }
}

void BarLine::parseXml(pugi::xml_node element)
{
    try {
        pugi::xml_attribute loc = element.attribute("location");
        location = lookup(locationTexts, loc ? loc.value() : "right", BarLineLocation::unknown);
        forEachChildElement(element, [&](pugi::xml_node c) {
            const char *name = xmlLocalName(c);
            if (xmlNameIs(name, "bar-style")) {
                style = lookup(styleTexts, xmlTextUtf8(c).c_str(), BarLineStyle::unknown);
            } else if (xmlNameIs(name, "ending")) {
                ending = lookup(endingTexts, c.attribute("type").value(), BarLineEndingType::unknown);
                if (!c.attribute("type")) {
                    ending = BarLineEndingType::unknown;
                }
            } else if (xmlNameIs(name, "repeat")) {
                repeat = lookup(repeatTexts, c.attribute("direction").value(), BarLineRepeat::unknown);
                if (!c.attribute("direction")) {
                    repeat = BarLineRepeat::unknown;
                }
            } else {
                logLine(QStringLiteral("BarLine.parseXml : unknown child-element : ") + QString::fromUtf8(name));
            }
        });
    } catch (const std::exception &e) {
        logLine(QStringLiteral("BarLine.parseXml: ") + xmlToString(element) + QStringLiteral(", ") + errorText(e));
    }
}

QString BarLine::toString() const
{
    return QStringLiteral("BarLine - style: ") + enumText(style) + QStringLiteral(", ending: ") + enumText(ending)
           + QStringLiteral(", location: ") + enumText(location) + QStringLiteral(", repeat: ") + enumText(repeat);
}

void Direction::parseXml(pugi::xml_node element, Part &part, Measure &m)
{
    Score &score = *part.score();
    measure = &m;
    noteIndex = static_cast<int>(m.notes.size());
    try {
        forEachChildElement(element, [&](pugi::xml_node c) {
            const char *name = xmlLocalName(c);
            if (xmlNameIs(name, "direction-type")) {
                forEachChildElement(c, [&](pugi::xml_node t) {
                    const char *tname = xmlLocalName(t);
                    kind = QString::fromUtf8(tname);
                    if (xmlNameIs(tname, "words") || xmlNameIs(tname, "rehearsal")) {
                        text = xmlText(t);
                    } else if (xmlNameIs(tname, "wedge")) {
                        text = xmlStringAttribute(t, "type");
                    } else if (xmlNameIs(tname, "dynamics")) {
                        pugi::xml_node first = t.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
                        if (!first) {
                            raise(QStringLiteral("dynamics: the element names no dynamic"));
                        }
                        text = QString::fromUtf8(xmlLocalName(first));
                    } else if (xmlNameIs(tname, "metronome")) {
                        value = xmlIntValue(t, "per-minute");
                        text = xmlStringValue(t, "beat-unit", QStringLiteral("?"));
                        beatUnitValue = beatUnitValueFromText(text);
                        if (part.perMinute == 0) {
                            part.perMinute = value;
                        }
                        if (part.beatUnit == 0) {
                            part.beatUnit = beatUnitValue;
                        }
                        score.setDefaultMetronome(value, beatUnitValue);
                        logLine(QStringLiteral("Direction.parseXml ") + part.id + QLatin1Char('-') + num(m.numberValue)
                                + QStringLiteral(" - metronome : per-minute ") + num(value)
                                + QStringLiteral(" beat-unit ") + text + QLatin1Char(' ') + num(beatUnitValue));
                    } else if (xmlNameIs(tname, "segno")) {
                        text = QStringLiteral("segno");
                    }
                });
            } else if (xmlNameIs(name, "staff") || xmlNameIs(name, "offset")) {
                // Placement only.
            } else if (xmlNameIs(name, "sound")) {
                value = xmlIntAttribute(c, "tempo", value);
                value = xmlIntAttribute(c, "dynamics", value);
                // Only a tempo attribute is a tempo: a dynamics percentage must not set the speed.
                const int tempo = xmlIntAttribute(c, "tempo", 0);
                if (part.soundTempo == 0 && tempo != 0) {
                    part.soundTempo = tempo;
                    score.setDefaultSoundTempo(tempo);
                }
            } else {
                logLine(QStringLiteral("Direction.parseXml : unknown child-element : ") + QString::fromUtf8(name));
            }
        });
    } catch (const std::exception &e) {
        raise(QStringLiteral("Direction.parseXml: ") + errorText(e));
    }
}

void Notation::parseXml(Note &note, pugi::xml_node element)
{
    name = xmlInternedText(xmlLocalName(element));
    forEachAttribute(element, [&](const char *key, const char *value) {
        attributes[xmlInternedText(key)] = xmlInternedText(value);
    });
    Part &part = *note.part();
    static const QString numberKey = QStringLiteral("number");
    static const QString typeKey = QStringLiteral("type");
    static const QString orientationKey = QStringLiteral("orientation");
    auto attr = [&](const QString &key) -> const QString * {
        auto it = attributes.find(key);
        return it == attributes.end() ? nullptr : &it->second;
    };
    if (name == QLatin1String("slur")) {
        const QString *number = attr(numberKey);
        SlurOrTiePart **slot = nullptr;
        if (number && *number == QLatin1String("1")) {
            slot = &note.slurPart1;
        } else if (number && *number == QLatin1String("2")) {
            slot = &note.slurPart2;
        }
        if (slot) {
            *slot = registerSlurOrTiePart(part, false, note, number, attr(typeKey), attr(orientationKey));
        }
    } else if (name == QLatin1String("tied")) {
        const QString *type = attr(typeKey);
        SlurOrTiePart **slot = nullptr;
        if (type && *type == QLatin1String("start")) {
            slot = &note.tieStartPart;
        } else if (type && *type == QLatin1String("stop")) {
            slot = &note.tieStopPart;
        }
        if (slot) {
            *slot = registerSlurOrTiePart(part, true, note, attr(numberKey), type, attr(orientationKey));
        }
    }
}

void Lyric::parseXml(pugi::xml_node element)
{
    try {
        forEachChildElement(element, [&](pugi::xml_node c) {
            const bool known = xmlMatchLocalName(c, [&](const char *name) {
                if (xmlNameIs(name, "syllabic")) {
                    syllabic = lookup(syllabicTexts, XmlTextView(c).c_str(), LyricSyllabic::unknown);
                } else if (xmlNameIs(name, "text")) {
                    text = xmlText(c);
                } else if (xmlNameIs(name, "extend")) {
                    // The line after a held syllable is not drawn.
                } else {
                    return false;
                }
                return true;
            });
            if (!known) {
                logLine(QStringLiteral("Lyric.parseXml : unknown child-element : ") + QString::fromUtf8(xmlLocalName(c)));
            }
        });
    } catch (const std::exception &e) {
        raise(QStringLiteral("Lyric.parseXml: ") + errorText(e));
    }
}

QString Lyric::toString() const
{
    return QStringLiteral("Lyric - syllabic: ") + enumText(syllabic) + QStringLiteral(", text: ") + text;
}

// ---------------------------------------------------------------- beams, slurs, ties

BeamPart::BeamPart(Part &part, int number, const char *beamText, Note *n)
    : beamNumber(number), note(n)
{
    beamType = lookup(beamTexts, beamText, BeamType::unknown);
    if (beamType == BeamType::begin) {
        beamId = ++part.beamCount;
        auto beam = std::make_unique<Beam>(number, note->stemDirection);
        beam->parts.reserve(4);
        beam->parts.push_back(this);
        part.beamsInOrder.push_back(beam.get());
        part.beams.insert_or_assign(part.beams.end(), beamId, std::move(beam));
        return;
    }
    if (part.beamCount < 1 || part.beams.empty()) {
        raise(QStringLiteral("beam ") + num(number) + QStringLiteral(" \"") + QString::fromUtf8(beamText)
              + QStringLiteral("\": no beam has begun in this part"));
    }
    // The beam to join is one of the last few; a hostile document with
    // thousands of stray ends must not make each of them walk all beams.
    constexpr int maxBeamsBack = 64;
    // Beams are numbered 1, 2, ... as they begin: the map's last is the newest.
    auto it = std::prev(part.beams.end());
    bool searched = true;
    while (it->first > 1 && it != part.beams.begin()) {
        const Beam &b = *it->second;
        if (!b.isClosed && b.beamNumber == beamNumber && b.stemDirection == note->stemDirection) {
            break;
        }
        if (part.beamCount - it->first + 1 >= maxBeamsBack) {
            searched = false;
            break;
        }
        --it;
    }
    beamId = it->first;
    Beam &beam = *it->second;
    if (searched && !beam.isClosed) {
        beam.parts.push_back(this);
        beam.isClosed = beamType == BeamType::end;
    }
}

void *Beam::operator new(std::size_t size) { return SlotPool<Beam>::take(size); }
void Beam::operator delete(void *p, std::size_t size) noexcept { SlotPool<Beam>::give(p, size); }

double Beam::startNoteHorPos() const { return parts.front()->note->horPos; }
double Beam::endNoteHorPos() const { return parts.back()->note->horPos; }
double Beam::startNoteVertPos() const { return parts.front()->note->vertPos; }
double Beam::endNoteVertPos() const { return parts.back()->note->vertPos; }
double Beam::startVertPos() const { return parts.front()->vertPos; }
double Beam::endVertPos() const { return parts.back()->vertPos; }

double Beam::getSlope(const Part &part, const Note &note)
{
    if (!note.beamPart1) {
        raise(QStringLiteral("Beam.getSlope: the note has no main beam"));
    }
    auto it = part.beams.find(note.beamPart1->beamId);
    if (it == part.beams.end()) {
        raise(QStringLiteral("Beam.getSlope: the note's main beam is missing"));
    }
    return it->second->slope;
}

void Beam::setPositions(const Part &part)
{
    if (parts.empty()) {
        return;
    }
    const Note &first = *parts.front()->note;
    double start;
    if (beamNumber == 1) {
        const double dy = endNoteVertPos() - startNoteVertPos();
        const double dx = endNoteHorPos() - startNoteHorPos();
        // A beam whose notes share one x (never ended, or all on one beat) lies flat.
        slope = dx == 0 ? 0.0 : dy / (dx * 2);
        start = startNoteVertPos() - stemDirection * (dy / 4 + stemLength);
    } else {
        if (!first.beamPart1) {
            const Measure *m = first.measure();
            raise(QStringLiteral("Beam.setPositions: beam ") + num(beamNumber) + QStringLiteral(" in measure ")
                  + (m ? m->number : QString()) + QStringLiteral(" has no main beam at its first note"));
        }
        slope = getSlope(part, first);
        start = first.beamPart1->vertPos;
    }
    for (BeamPart *p : parts) {
        p->vertPos = slope * (p->note->horPos - first.horPos) + start;
    }
}

SlurOrTiePart *registerSlurOrTiePart(Part &part, bool isTie, Note &note, const QString *number, const QString *type,
                                     const QString *orientation)
{
    SlurOrTiePart fresh;
    SlurOrTiePart *p = &fresh;
    if (number) {
        const auto v = parseXmlInteger(*number);
        if (!v) {
            raise(QStringLiteral("number: \"") + *number + QStringLiteral("\" is not an integer"));
        }
        p->number = *v;
    }
    p->type = type ? *type : QString();
    p->orientation = orientation ? *orientation : QString();
    p->note = &note;
    p->isTie = isTie;
    SlurOrTiePart *raw = &part.slurTiePartStore.emplace_back(std::move(fresh));
    Score &score = *part.score();
    // Real scores leave a handful of ends open; a hostile one could leave
    // thousands, and every stop walks the open list.
    constexpr size_t maxOpenEnds = 256;
    std::vector<SlurOrTiePart *> &open = isTie ? score.openTieParts : score.openSlurParts;
    if (open.size() >= maxOpenEnds) {
        logLine(QStringLiteral("registerSlurOrTiePart : more than ") + num(static_cast<int>(maxOpenEnds))
                + QStringLiteral(" open ends; the oldest is dropped"));
        open.erase(open.begin());
    }
    if (isTie) {
        score.openTieParts.push_back(raw);
        if (raw->type == QLatin1String("stop")) {
            closeTie(part, score, raw);
        }
    } else {
        score.openSlurParts.push_back(raw);
        if (raw->type == QLatin1String("stop")) {
            closeSlur(part, score, raw);
        }
    }
    return raw;
}

// ---------------------------------------------------------------- parameters

void PartCurrentParameters::setTimeSignature(int b, int bt)
{
    beats = b;
    beatType = bt;
}

void PartCurrentParameters::setInitialClef(const QString &clefSign, Instrument instrument)
{
    if (clefSign == QLatin1String("F")) {
        clef = Clef::bass;
    } else if (clefSign == QLatin1String("C")) {
        clef = Clef::trebleTenor;
    } else {
        clef = instrument == Instrument::tenor ? Clef::trebleTenor : Clef::treble;
    }
}

int PartCurrentParameters::convertToMilliseconds(int d) const
{
    const ScoreCurrentParameters &sp = score->parameters();
    std::int64_t divs = divisions;
    if (divs <= 0) {
        divs = sp.divisions > 0 ? sp.divisions : 4;
    }
    if (!(sp.speedPercent > 0) || !std::isfinite(sp.speedPercent)) {
        return INT_MAX;
    }
    // The exact quotient of the tempo in force, rounded once at the end.
    const int128 numerator = static_cast<int128>(d) * sp.quarterMsNumerator;
    const int128 denominator = static_cast<int128>(sp.quarterMsDenominator) * divs;
    if (sp.speedPercent == std::floor(sp.speedPercent) && sp.speedPercent < 1e9) {
        const auto speed = static_cast<std::int64_t>(sp.speedPercent);
        return clampToInt(roundedQuotient(numerator * 100, denominator * speed));
    }
    const long double v = static_cast<long double>(numerator) / static_cast<long double>(denominator) * 100.0L
                          / static_cast<long double>(sp.speedPercent);
    if (v >= static_cast<long double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::llround(v));
}

void ScoreCurrentParameters::initCurrentTempo()
{
    const Score &s = *score;
    beats = s.beats;
    beatType = s.beatType;
    if (beats == 0 || beatType == 0) {
        beats = 4;
        beatType = 4;
        logLine(QStringLiteral("initCurrentTempo: beats,beatType set to 4,4 "));
    }
    perMinute = s.perMinute;
    beatUnit = s.beatUnit;
    soundTempo = s.soundTempo;
    if ((beatUnit == 0 || perMinute == 0) && soundTempo == 0) {
        perMinute = 60;
        beatUnit = 4;
        soundTempo = 60;
        logLine(QStringLiteral("initCurrentTempo: perMinute,beatType,tempo set to 60,4,60 "));
    }
    divisions = s.divisions;
    if (divisions == 0) {
        divisions = 4;
        logLine(QStringLiteral("initCurrentTempo: divisions set to 4 "));
    }
    millisecondsPerDivision = getMillisecondsPerDivision();
    if (perMinute > 0 && beatUnit > 0) {
        quarterMsNumerator = 60000LL * beatUnit;
        quarterMsDenominator = 4LL * perMinute;
    } else if (soundTempo > 0) {
        quarterMsNumerator = 60000;
        quarterMsDenominator = soundTempo;
    } else {
        quarterMsNumerator = 1000;
        quarterMsDenominator = 1;
    }
}

int ScoreCurrentParameters::getMillisecondsPerDivision() const
{
    auto ms = [this](std::int64_t tempo, std::int64_t unit) {
        return clampToInt(roundedQuotient(static_cast<int128>(60000) * unit,
                                          static_cast<int128>(4) * tempo * divisions));
    };
    if (perMinute > 0 && beatUnit > 0 && divisions > 0) {
        return ms(perMinute, beatUnit);
    }
    if (soundTempo > 0 && divisions > 0) {
        return ms(soundTempo, 4);
    }
    if (divisions > 0) {
        return ms(60, 4);
    }
    return 500;
}

void ScoreCurrentParameters::initViewPortParameters(double w)
{
    int inView = 1;
    if (sizePerDivision > 0) {
        const double q = w / (sizePerDivision * 3);
        if (std::isfinite(q) && q > 0) {
            inView = static_cast<int>(std::min(q, 1e6)) + 1;
        }
    }
    measuresInView = inView;
    measuresBefore = measuresInView / 4 + 1;
    measuresAfter = measuresInView - measuresBefore;
    viewPortWidth = w;
    lineOffset = w * measuresBefore / measuresInView;
}

bool ScoreCurrentParameters::viewRebuildNeeded(int current, int target)
{
    const int last = score->parts.empty() ? -1 : static_cast<int>(score->parts.front()->measures.size()) - 1;
    const int lo = std::max(0, std::min(current, target) - measuresBefore);
    const int hi = std::min(last, std::max(current, target) + measuresAfter);
    if (viewEndMeasureIndex >= hi && viewStartMeasureIndex <= lo) {
        return false;
    }
    const int g = measuresInView / 2 + 1;
    viewStartMeasureIndex = std::max(0, lo - g);
    viewEndMeasureIndex = std::min(last, hi + g);
    return true;
}

void ScoreCurrentParameters::initNewScore()
{
    currentLineHorPos = 0;
    currentMeasureIndex = 0;
}

double ScoreCurrentParameters::currentViewStartPosition() const
{
    return score->parts.empty() ? 0.0 : score->parts.front()->measureStartPos(viewStartMeasureIndex);
}

double ScoreCurrentParameters::currentLinePosition() const
{
    return std::max(0.0, currentLineHorPos - currentViewStartPosition());
}

void ScoreCurrentParameters::setCurrentLinePosition(double value)
{
    currentLineHorPos = value + currentViewStartPosition();
}

double ScoreCurrentParameters::currentViewPortStartPosition() const
{
    return std::max(0.0, currentLinePosition() - lineOffset);
}

double ScoreCurrentParameters::targetLinePosition() const
{
    const double end = score->parts.empty() ? 0.0 : score->parts.front()->measureEndPos(targetMeasureIndex - 1);
    return end - currentViewStartPosition();
}

double ScoreCurrentParameters::maxViewScrollPosition() const
{
    return score->width - viewPortWidth - currentViewStartPosition();
}

double ScoreCurrentParameters::targetViewPortStartPosition() const
{
    return std::max(0.0, std::min(maxViewScrollPosition(), targetLinePosition() - lineOffset));
}

// ---------------------------------------------------------------- ScoreElement

void ScoreElement::setParentWidth()
{
    if (parent) {
        parent->width = std::max(parent->width, width);
    }
}

void ScoreElement::addParentWidth()
{
    if (parent) {
        parent->width += width;
    }
}

void ScoreElement::addParentDuration()
{
    if (parent) {
        parent->duration += duration;
    }
}

double ScoreElement::viewPos() const
{
    return scoreParameters ? horPos - scoreParameters->currentViewStartPosition() : horPos;
}

// ---------------------------------------------------------------- MusicXml

MusicXml::MusicXml(const QString &text) : doc(std::make_unique<pugi::xml_document>())
{
    // The text is encoded straight into a buffer the document takes over and
    // parses in place: no second copy of a score of many megabytes.
    const size_t capacity = static_cast<size_t>(text.size()) * 3 + 1;
    auto *buffer = static_cast<char *>(pugi::get_memory_allocation_function()(capacity));
    if (!buffer) {
        parseError = QStringLiteral("out of memory for a text of ") + QString::number(text.size()) + QStringLiteral(" characters");
        logLine(QStringLiteral("class MusicXml - ") + parseError);
        return;
    }
    QStringEncoder encoder(QStringEncoder::Utf8);
    char *end = encoder.appendToBuffer(buffer, text);
    const pugi::xml_parse_result result = doc->load_buffer_inplace_own(buffer, static_cast<size_t>(end - buffer),
                                                                       pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        parseError = QString::fromUtf8(result.description()) + QStringLiteral(" at offset ")
                     + QString::number(result.offset);
        logLine(QStringLiteral("class MusicXml - ") + parseError);
        return;
    }
    rootElement = doc->document_element();
    if (rootElement.empty()) {
        parseError = QStringLiteral("the document has no root element");
        logLine(QStringLiteral("class MusicXml - ") + parseError);
    }
}

MusicXml::~MusicXml() = default;

pugi::xml_node MusicXml::root() const
{
    if (rootElement.empty()) {
        raise(QStringLiteral("MusicXml: the text is not an XML document (") + parseError + QLatin1Char(')'));
    }
    return rootElement;
}

// ---------------------------------------------------------------- Note

void *Note::operator new(std::size_t size) { return SlotPool<Note>::take(size); }
void Note::operator delete(void *p, std::size_t size) noexcept { SlotPool<Note>::give(p, size); }

Measure *Note::measure() const { return static_cast<Measure *>(parent); }

Part *Note::part() const { return parent ? static_cast<Part *>(parent->parent) : nullptr; }

void Note::parseXml(pugi::xml_node element, Measure &m)
{
    parent = &m;
    Part &part = *m.part();
    Score &score = *part.score();
    Note *chordHead = nullptr;
    try {
        forEachChildElement(element, [&](pugi::xml_node c) {
            const bool known = xmlMatchLocalName(c, [&](const char *name) -> bool {
                switch (name[0]) {
                case 'a':
                    if (xmlNameIs(name, "accidental")) {
                        const XmlTextView t(c);
                        accidental = t == "sharp" ? Accidental::sharp : t == "flat" ? Accidental::flat : Accidental::natural;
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
                            logLine(QStringLiteral("Note.parseXml : beam ") + num(number) + QStringLiteral(" \"") + QString::fromUtf8(text.c_str())
                                    + QStringLiteral("\" in measure ") + m.number
                                    + QStringLiteral(" joins no beam: none has begun in this part"));
                            return true;
                        }
                        BeamPart *raw = &part.beamPartStore.emplace_back(part, number, text.c_str(), this);
                        if (number == 1) {
                            beamPart1 = raw;
                        } else if (number == 2) {
                            beamPart2 = raw;
                        } else if (number == 3) {
                            beamPart3 = raw;
                        }
                        return true;
                    }
                    break;
                case 'c':
                    if (xmlNameIs(name, "chord")) {
                        if (!score.lastNote) {
                            raise(QStringLiteral("chord: there is no note before it to join"));
                        }
                        chordHead = score.lastNote;
                        chordPrevious = score.lastNote;
                        return true;
                    }
                    break;
                case 'd':
                    if (xmlNameIs(name, "duration")) {
                        const XmlTextView t(c);
                        const auto v = parseXmlInteger(t.c_str());
                        if (!v) {
                            raise(QStringLiteral("duration: \"") + QString::fromUtf8(t.c_str())
                                  + QStringLiteral("\" is not an integer"));
                        }
                        if (*v < 0) {
                            raise(QStringLiteral("duration: ") + num(*v) + QStringLiteral(" is negative"));
                        }
                        duration = *v;
                        return true;
                    }
                    if (xmlNameIs(name, "dot")) {
                        isDotted = true;
                        return true;
                    }
                    break;
                case 'g':
                    if (xmlNameIs(name, "grace")) {
                        isGrace = true;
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
                        lyrics.emplace_back().parseXml(c);
                        return true;
                    }
                    break;
                case 'n':
                    if (xmlNameIs(name, "notations")) {
                        parseNotations(*this, c, notations);
                        return true;
                    }
                    break;
                case 'p':
                    if (xmlNameIs(name, "pitch")) {
                        pitch.emplace().parseXml(c);
                        return true;
                    }
                    break;
                case 'r':
                    if (xmlNameIs(name, "rest")) {
                        isRest = true;
                        Pitch p;
                        p.parseRestXml(c);
                        pitch = std::move(p);
                        return true;
                    }
                    break;
                case 's':
                    if (xmlNameIs(name, "stem")) {
                        stemDirection = XmlTextView(c) == "down" ? -1 : 1;
                        return true;
                    }
                    if (xmlNameIs(name, "staff")) {
                        return true;
                    }
                    break;
                case 't':
                    if (xmlNameIs(name, "type")) {
                        // Note values beyond the seven drawn ones (breve, long, 128th) are kept as unknown.
                        noteType = lookup(noteTypeList, XmlTextView(c).c_str(), NoteType::unknown);
                        return true;
                    }
                    if (xmlNameIs(name, "tie") || xmlNameIs(name, "time-modification")) {
                        return true;
                    }
                    break;
                case 'v':
                    if (xmlNameIs(name, "voice")) {
                        const XmlTextView t(c);
                        const auto v = parseXmlInteger(t.c_str());
                        if (!v) {
                            raise(QStringLiteral("voice: \"") + QString::fromUtf8(t.c_str())
                                  + QStringLiteral("\" is not an integer"));
                        }
                        voice = *v;
                        subVoiceNo = *v;
                        return true;
                    }
                    break;
                default:
                    break;
                }
                return false;
            });
            if (!known) {
                logLine(QStringLiteral("Note.parseXml : unknown child-element : ") + QString::fromUtf8(xmlLocalName(c)));
            }
        });
        if (!isRest) {
            if (!pitch) {
                raise(QStringLiteral("the note has neither a pitch nor a rest"));
            }
            baseTone = BaseTone::b6;
            const QString &step = pitch->step;
            const QString &octave = pitch->octave;
            if (step.size() == 1 && octave.size() == 1 && octave[0] >= QLatin1Char('1') && octave[0] <= QLatin1Char('6')) {
                static constexpr char16_t letters[] = u"CDEFGAB";
                const char16_t s = step[0].unicode();
                for (int at = 0; at < 7; ++at) {
                    if (letters[at] == s) {
                        baseTone = static_cast<BaseTone>((octave[0].unicode() - '1') * 7 + at);
                        break;
                    }
                }
            }
        }
        const int typeIndex = static_cast<int>(noteType);
        if (typeIndex < static_cast<int>(score.noteTypeCount.size())) {
            ++score.noteTypeCount[static_cast<size_t>(typeIndex)];
        }
    } catch (const std::exception &e) {
        raise(QStringLiteral("Note.parseXml : ") + xmlToString(element) + QStringLiteral(" : ") + errorText(e));
    }
    // Linked only once the note is whole, so a failed note leaves no link behind.
    if (chordHead) {
        chordHead->chordNext = this;
    }
    score.lastNote = this;
}

void Note::insertRest(pugi::xml_node element, Measure &m)
{
    parent = &m;
    const std::string t = xmlTextUtf8(xmlFirstChild(element, "duration"));
    const auto v = parseXmlInteger(t.c_str());
    if (!v) {
        raise(QStringLiteral("forward: duration \"") + QString::fromStdString(t) + QStringLiteral("\" is not an integer"));
    }
    if (*v < 0) {
        raise(QStringLiteral("forward: duration ") + num(*v) + QStringLiteral(" is negative"));
    }
    duration = *v;
    isRest = true;
    noteType = NoteType::whole;
    voice = 0;
}

QString Note::soundFileIdentity() const
{
    if (!pitch) {
        raise(QStringLiteral("soundFileIdentity: the note has no pitch"));
    }
    const QString natural = pitch->step + pitch->octave;
    if (pitch->alter == 0) {
        return natural;
    }
    const int at = indexIn(strSoundFileIdentity, natural.toUtf8().constData());
    if (at < 0) {
        raise(QStringLiteral("soundFileIdentity: ") + natural + QStringLiteral(" is outside C1 to B6"));
    }
    const long long target = static_cast<long long>(at) + pitch->alter;
    if (target < 0 || target >= static_cast<long long>(strSoundFileIdentity.size())) {
        raise(QStringLiteral("soundFileIdentity: ") + natural + QStringLiteral(" altered by ") + num(pitch->alter)
              + QStringLiteral(" is outside C1 to B6"));
    }
    return QString::fromUtf8(strSoundFileIdentity[static_cast<size_t>(target)]);
}

int Note::soundMidiIdentity() const
{
    if (!pitch) {
        raise(QStringLiteral("soundMidiIdentity: the note has no pitch"));
    }
    const auto octave = parseXmlInteger(pitch->octave);
    if (!octave) {
        raise(QStringLiteral("soundMidiIdentity: octave \"") + pitch->octave + QStringLiteral("\" is not an integer"));
    }
    int step = -1;
    for (size_t i = 0; i < strOctave.size(); ++i) {
        if (pitch->step == QLatin1String(strOctave[i])) {
            step = static_cast<int>(i);
            break;
        }
    }
    if (step < 0) {
        raise(QStringLiteral("soundMidiIdentity: step \"") + pitch->step + QStringLiteral("\" is no note name"));
    }
    const std::int64_t midi = static_cast<std::int64_t>(*octave) * 12 + step + pitch->alter + 12;
    return checkedInt(midi, "soundMidiIdentity: the pitch");
}

int Note::millisecondsDelay() const
{
    return partParameters ? partParameters->convertToMilliseconds(startDuration) : 0;
}

void Note::calculateDistanceBetweenParts(Score &score, Part &part)
{
    scoreParameters = &score.parameters();
    partParameters = part.partParameters;
    try {
        if (!isRest) {
            staffPosition = static_cast<int>(baseTone) - clefOffset(part.partParameters->clef);
            part.checkUpperLower(staffPosition, stemDirection);
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("note.calculateDistanceBetweenParts ") + errorText(e));
        return;
    }
    part.maxLyricLines = std::max(part.maxLyricLines, static_cast<int>(lyrics.size()));
}

void Note::calculatePositions(Measure &m)
{
    Score &score = *m.part()->score();
    const double spd = partParameters ? partParameters->sizePerDivision : 0.0;
    if (!chordPrevious && !isGrace) {
        score.currentVolume =
            clampToInt(score.currentVolume + static_cast<std::int64_t>(duration) * score.wedgeVolumeChange / 60);
    }
    score.currentVolume = std::clamp(score.currentVolume, 30, 100);
    volume = score.currentVolume;
    if (!isRest) {
        staffPosition = static_cast<int>(baseTone) - clefOffset(partParameters ? partParameters->clef : Clef::treble);
    }
    vertPos = m.vertPos + (9 - staffPosition) * halfSpace;
    calculateSubVoiceNo();
    if (voice < 0 || voice > 8) {
        raise(QStringLiteral("Note.calculatePositions: measure ") + m.number + QStringLiteral(": voice ") + num(voice)
              + QStringLiteral(" is outside 0 to 8"));
    }
    const auto slot = static_cast<size_t>(voice);
    startDuration = checkedInt(chordPrevious ? score.startDurationLastNote[slot] : score.endDurationLastNote[slot],
                               "the start of a note");
    width = duration * spd;
    if (isGrace) {
        score.graces.push_back(this);
        return;
    }
    if (!score.graces.empty()) {
        calculateGracePositions(m, startDuration, noteType, duration);
    }
    horPos = m.horPos + startDuration * spd;
    endHorPos = horPos + width;
    if (!chordPrevious) {
        score.updateVoiceAccDuration(voice, duration);
    }
}

void Note::calculateSubVoiceNo()
{
    if (chordPrevious && !chordPrevious->chordPrevious) {
        // Renumbering compares every note with all before it; a chord of
        // thousands of notes is no music and would take minutes.
        constexpr int maxChordNotes = 1000;
        int length = 2;
        for (const Note *n = chordNext; n; n = n->chordNext) {
            if (++length > maxChordNotes) {
                const Measure *m = measure();
                raise(QStringLiteral("Note.calculateSubVoiceNo: measure ") + (m ? m->number : QString())
                      + QStringLiteral(": a chord of more than ") + num(maxChordNotes) + QStringLiteral(" notes"));
            }
        }
        _adjustSubVoiceNos(this, {chordPrevious});
    }
}

void Note::_adjustSubVoiceNos(Note *note, std::vector<Note *> list)
{
    while (note) {
        const int m = note->soundMidiIdentity();
        int c = 0;
        const bool clash = std::any_of(list.begin(), list.end(), [&](Note *n) { return n->subVoiceNo == note->subVoiceNo; });
        if (clash) {
            for (Note *n : list) {
                if (n->soundMidiIdentity() < m) {
                    ++n->subVoiceNo;
                }
            }
            for (Note *n : list) {
                if (n->soundMidiIdentity() >= m) {
                    c = std::max(c, n->subVoiceNo);
                }
            }
        }
        note->subVoiceNo = c + 1;
        if (!note->chordNext) {
            break;
        }
        list.push_back(note);
        note = note->chordNext;
    }
}

void Note::calculateGracePositions(Measure &m, int start, NoteType type, int mainDuration)
{
    Score &score = *m.part()->score();
    const double mainLength = noteLength(type);
    std::int64_t a = start;
    for (auto it = score.graces.rbegin(); it != score.graces.rend(); ++it) {
        Note &g = **it;
        const double spd = g.partParameters ? g.partParameters->sizePerDivision : 0.0;
        if (g.duration == 0) {
            const double graceLength = noteLength(g.noteType);
            // A grace or main note of a value that is not drawn takes no time of its own.
            const double d = graceLength > 0 && mainLength > 0 ? graceLength * mainDuration / mainLength : 0.0;
            g.duration = static_cast<int>(std::clamp(std::trunc(d), 0.0, static_cast<double>(INT_MAX)));
        }
        g.startDuration = clampToInt(a - g.duration);
        g.horPos = m.horPos + static_cast<double>(a - g.duration) * spd;
        g.width = g.duration * spd;
        g.endHorPos = g.horPos + g.width;
        if (!g.chordPrevious) {
            a -= g.duration;
        }
    }
    score.graces.clear();
}

QString Note::toString() const
{
    return QStringLiteral("Note - ") + enumText(noteType) + QStringLiteral(", ") + num(stemDirection)
           + QStringLiteral(", dot: ") + boolText(isDotted) + QStringLiteral(", duration: ") + num(duration)
           + QStringLiteral(", ") + enumText(accidental);
}

// ---------------------------------------------------------------- Measure

void *Measure::operator new(std::size_t size) { return SlotPool<Measure>::take(size); }
void Measure::operator delete(void *p, std::size_t size) noexcept { SlotPool<Measure>::give(p, size); }

Part *Measure::part() const { return static_cast<Part *>(parent); }

void Measure::parseXml(pugi::xml_node element, Part &p)
{
    parent = &p;
    const char *numberText = xmlAttributeValue(element, "number");
    number = numberText ? xmlInternedText(numberText) : QString();
    indexInPart = static_cast<int>(p.measures.size());
    // Notation programs write numbers such as "4a" or "X1": such a measure takes
    // the number it starts with, or counts on from the one before.
    if (auto v = leadingXmlInteger(numberText ? numberText : "")) {
        numberValue = *v;
    } else {
        numberValue = (p.measures.empty() ? 0 : p.measures.back()->numberValue) + 1;
    }
    // Measures of a part tend to hold alike numbers of notes. Counting them
    // first would cost a second walk over elements that are far apart in memory.
    notes.reserve(p.measures.empty() ? 8 : std::max<size_t>(p.measures.back()->notes.size(), 4));
    try {
        forEachChildElement(element, [&](pugi::xml_node c) {
            const bool known = xmlMatchLocalName(c, [&](const char *name) {
                if (xmlNameIs(name, "note")) {
                    // Every member has its initialiser: no zero-filling of the whole note first.
                    std::unique_ptr<Note> n(new Note);
                    n->parseXml(c, *this);
                    notes.push_back(std::move(n));
                } else if (xmlNameIs(name, "attributes")) {
                    auto a = std::make_unique<Attributes>();
                    a->parseXml(c, p);
                    attributes = std::move(a);
                } else if (xmlNameIs(name, "barline")) {
                    auto b = std::make_unique<BarLine>();
                    b->parseXml(c);
                    readBarLineOrderMarks(c, *b, *this);
                    if (b->location == BarLineLocation::left) {
                        leftBarLine = std::move(b);
                        rightBarLine.reset();
                    } else {
                        rightBarLine = std::move(b);
                    }
                } else if (xmlNameIs(name, "print") || xmlNameIs(name, "time") || xmlNameIs(name, "backup")) {
                    // Voices are placed by their own slots; nothing here is drawn.
                } else if (xmlNameIs(name, "forward")) {
                    std::unique_ptr<Note> n(new Note);
                    n->insertRest(c, *this);
                    notes.push_back(std::move(n));
                } else if (xmlNameIs(name, "direction")) {
                    auto d = std::make_unique<Direction>();
                    d->parseXml(c, p, *this);
                    directions.push_back(std::move(d));
                    readJumpMarks(c, *this);
                } else if (xmlNameIs(name, "sound")) {
                    // A sound element of its own, outside a direction, carries jumps such as da capo.
                    readJumpMarks(c, *this);
                } else {
                    return false;
                }
                return true;
            });
            if (!known) {
                logLine(QStringLiteral("Measure.parseXml : unknown child-element : ") + QString::fromUtf8(xmlLocalName(c)));
            }
        });
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Measure.parseXml: part: ") + num(p.partIndex) + QStringLiteral(" measure: ")
                             + number + QStringLiteral(" - ") + errorText(e);
        logLine(text);
        raise(text);
    }
}

int Measure::millisecondsDuration() const
{
    return partParameters ? partParameters->convertToMilliseconds(duration) : 0;
}

void Measure::calculatePositions(Score &score, Part &p)
{
    startDuration = p.duration;
    scoreParameters = &score.parameters();
    partParameters = p.partParameters;
    vertPos = p.vertPos;
    const auto index = static_cast<size_t>(indexInPart);
    if (p.partIndex > 0 && index >= score.measureEndPositions.size()) {
        raise(QStringLiteral("Measure.calculatePositions: part ") + num(p.partIndex) + QStringLiteral(" measure ")
              + number + QStringLiteral(": the part has more measures than the first part ("
                                        "which has ")
              + num(static_cast<int>(score.measureEndPositions.size())) + QLatin1Char(')'));
    }
    horPos = index == 0 ? 0.0 : score.measureEndPositions.at(index - 1);
    score.initVoiceAccDuration();
    for (const auto &d : directions) {
        if (d->noteIndex < static_cast<int>(notes.size())) {
            d->note = notes[static_cast<size_t>(d->noteIndex)].get();
        }
        if (d->text == QLatin1String("crescendo")) {
            score.wedgeVolumeChange = 20;
        } else if (d->text == QLatin1String("diminuendo")) {
            score.wedgeVolumeChange = -20;
        } else if (d->text == QLatin1String("stop")) {
            score.wedgeVolumeChange = 0;
        } else {
            const int v = dynamicsVolume(d->text);
            if (v >= 0) {
                score.currentVolume = v;
                score.wedgeVolumeChange = 0;
            }
        }
    }
    for (const auto &n : notes) {
        n->calculatePositions(*this);
    }
    duration = score.measureDurationFromVoiceAccDuration();
    const double spd = partParameters->sizePerDivision;
    width = duration * spd;
    endHorPos = horPos + width;
    if (p.partIndex == 0) {
        score.measureEndPositions.push_back(endHorPos);
    } else if (score.measureEndPositions[index] != endHorPos) {
        logLine(QStringLiteral("calc measure: Measure ") + num(numberValue) + QStringLiteral(" - part ") + num(p.partIndex)
                + QStringLiteral(" - duration: ") + num(duration) + QStringLiteral(" sizePerEighth: ") + num(spd)
                + QStringLiteral(" - ") + num(width) + QStringLiteral(" diff endposition: ")
                + num(score.measureEndPositions[index]) + QStringLiteral(" / ") + num(endHorPos));
    }
    p.duration = checkedInt(static_cast<std::int64_t>(p.duration) + duration, "the length of a part");
    p.width += width;
}

QString Measure::toString() const
{
    QString out = QStringLiteral("Measure ") + number + QStringLiteral(",  ") + num(static_cast<int>(notes.size()))
                  + QStringLiteral(" noter ");
    for (const auto &n : notes) {
        out += QStringLiteral("\n -- ") + n->toString();
    }
    return out;
}

// ---------------------------------------------------------------- Part

Score *Part::score() const { return static_cast<Score *>(parent); }

void Part::parseXml(pugi::xml_node element, Score &s)
{
    parent = &s;
    partIndex = static_cast<int>(s.parts.size());
    ownParameters = std::make_unique<PartCurrentParameters>(&s);
    partParameters = ownParameters.get();
    scoreParameters = nullptr;
    s.openTieParts.clear();
    s.openSlurParts.clear();
    try {
        id = xmlStringAttribute(element, "id");
        const pugi::xml_node partList = xmlSubElement(xmlParentElement(element));
        const pugi::xml_node scorePart = xmlFindSubElement(partList, id);
        partName = xmlStringValue(scorePart, "part-name");
        partAbbreviation = xmlStringValue(scorePart, "part-abbreviation");
        identifyInstrument(partName, partAbbreviation);
        // Room for every measure at once: growing the list step by step costs
        // more than counting (later parts are as long as the first).
        if (s.parts.empty()) {
            size_t count = 0;
            forEachChildElement(element, [&](pugi::xml_node) { ++count; });
            measures.reserve(count);
        } else {
            measures.reserve(s.parts.front()->measures.size());
        }
        forEachChildElement(element, [&](pugi::xml_node c) {
            if (xmlIsNamed(c, "measure")) {
                std::unique_ptr<Measure> m(new Measure);
                m->parseXml(c, *this);
                measures.push_back(std::move(m));
            } else {
                logLine(QStringLiteral("Part.parseXml : unknown child-element : ") + QString::fromUtf8(xmlLocalName(c)));
            }
        });
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Part.parseXml: ") + errorText(e);
        logLine(text);
        raise(text);
    }
}

void Part::identifyInstrument(const QString &name, const QString &abbreviation)
{
    const NamedVoice voice = voiceFromName(name, abbreviation);
    instrument = voice.instrument;
    voiceName = voice.voiceName;
    recognisedBy = RecognisedBy::name;
}

void Part::checkInitialTempoValues()
{
    const Score &s = *score();
    if (beats == 0) beats = s.beats;
    if (beatType == 0) beatType = s.beatType;
    if (perMinute == 0) perMinute = s.perMinute;
    if (beatUnit == 0) beatUnit = s.beatUnit;
    if (soundTempo == 0) soundTempo = s.soundTempo;
    if (divisions == 0) divisions = s.divisions;

    const auto &count = s.noteTypeCount;
    const double w = count[0], h = count[1], q = count[2], e = count[3], x = count[4];
    const double total = w + h + q + e + x;
    double factor = 1.7;
    if (total > 0) {
        if (x / total > 0.2) {
            factor = 3.2;
        } else if (e / total > 0.2) {
            factor = 2.8;
        } else if ((e + x) / total > 0.2) {
            factor = 1.6;
        } else if ((e + x) / total < 0.1) {
            factor = 1.5;
        }
    }
    // A document that never says its divisions counts four to the quarter, as the tempo does.
    int divs = divisions > 0 ? divisions : s.parameters().divisions;
    if (divs <= 0) {
        divs = 4;
    }
    partParameters->divisions = divs;
    partParameters->sizePerDivision = 30.0 / divs * factor;
    if (scoreParameters && scoreParameters->sizePerDivision == 0) {
        scoreParameters->sizePerDivision = partParameters->sizePerDivision;
    }
}

void Part::initUpperLower()
{
    lowerExtent = staffHeight;
    upperExtent = 0;
}

void Part::checkUpperLower(int position, int direction)
{
    const double y = (9 - position) * halfSpace;
    if (direction < 1) {
        if (lowerExtent < y + stemLength) {
            lowerExtent = y + stemLength;
        } else if (y < upperExtent) {
            upperExtent = y;
        }
    } else {
        if (y > lowerExtent) {
            lowerExtent = y;
        } else if (y - stemLength < upperExtent) {
            upperExtent = y - stemLength;
        }
    }
}

void Part::calculateFromUpperLower(Score &s)
{
    spaceAbove = upperExtent > 0 ? 6 : 6 - upperExtent;
    s.maxSpaceAbove = std::max(s.maxSpaceAbove, spaceAbove);
    lyricsHeight = maxLyricLines * 11.0;
    spaceBelow = lowerExtent - staffHeight + 8;
    s.maxSpaceBelow = std::max(s.maxSpaceBelow, spaceBelow);
    s.distanceBetweenParts = std::max(s.distanceBetweenParts, s.maxSpaceAbove + lyricsHeight + s.maxSpaceBelow);
}

void Part::calculateDistanceBetweenParts(Score &s)
{
    initUpperLower();
    maxLyricLines = 0;
    try {
        for (const auto &m : measures) {
            for (const auto &n : m->notes) {
                n->calculateDistanceBetweenParts(s, *this);
            }
        }
        calculateFromUpperLower(s);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("calculateDistanceBetweenParts ") + errorText(e));
    }
}

void Part::calculatePositions(Score &s)
{
    vertPos = (s.distanceBetweenParts + staffHeight) * partIndex + topMargin;
    // Beams are placed one after the other in the order they began, as always,
    // but each as soon as its notes are laid out: right after their measure,
    // while those notes are still in the cache, instead of in one more walk
    // over the whole part at its end. Nothing moves on while grace notes wait
    // for their main note (their places are not final), and a beam that cannot
    // be placed waits for the end, where it fails just as it would there.
    auto nextBeam = beamsInOrder.begin();
    bool placeEarly = true;
    for (const auto &m : measures) {
        m->calculatePositions(s, *this);
        if (!placeEarly || !s.graces.empty()) {
            continue;
        }
        for (; nextBeam != beamsInOrder.end(); ++nextBeam) {
            Beam &beam = **nextBeam;
            if (!beam.parts.empty() && measureIndexOf(beam.parts.back()->note) > m->indexInPart) {
                break;
            }
            try {
                beam.setPositions(*this);
            } catch (const std::exception &) {
                placeEarly = false;
                break;
            }
        }
    }
    endHorPos = horPos + width;
    s.width = std::max(s.width, width);
    for (; nextBeam != beamsInOrder.end(); ++nextBeam) {
        (*nextBeam)->setPositions(*this);
    }
}

int Part::measureIndex(const QString &number) const
{
    for (size_t i = 0; i < measures.size(); ++i) {
        if (measures[i]->number == number) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

namespace {
int lastMeasureIndexOfFirstPart(const Part &part)
{
    const Score *s = part.score();
    if (!s || s->parts.empty()) {
        return static_cast<int>(part.measures.size()) - 1;
    }
    return static_cast<int>(s->parts.front()->measures.size()) - 1;
}

// Start of measure i in divisions; the part's whole length past its last measure.
double measureStart(const Part &part, int i)
{
    if (i < 0) {
        return 0;
    }
    if (i < static_cast<int>(part.measures.size())) {
        return part.measures[static_cast<size_t>(i)]->startDuration;
    }
    return part.duration;
}
} // namespace

double Part::measureStartPos(int i) const
{
    const double s = partParameters ? partParameters->sizePerDivision : 0.0;
    if (measures.empty()) {
        return 0;
    }
    if (i > lastMeasureIndexOfFirstPart(*this)) {
        const int prev = std::min(i - 1, static_cast<int>(measures.size()) - 1);
        const Measure &m = *measures[static_cast<size_t>(prev)];
        return (m.duration + (i == 1 ? 0 : m.startDuration)) * s;
    }
    return (i <= 0 ? 0.0 : measureStart(*this, i)) * s;
}

double Part::measureEndPos(int i) const
{
    const double s = partParameters ? partParameters->sizePerDivision : 0.0;
    if (i < 0 || measures.empty()) {
        return 0;
    }
    i = std::min(i, lastMeasureIndexOfFirstPart(*this));
    if (i < 0) {
        return 0;
    }
    if (i >= static_cast<int>(measures.size())) {
        return duration * s;
    }
    return ((i == 0 ? 0.0 : measureStart(*this, i)) + measures[static_cast<size_t>(i)]->duration) * s;
}

QString Part::toString() const
{
    QString out = QStringLiteral("Part ") + id + QStringLiteral(", ") + partName + QStringLiteral(", ")
                  + partAbbreviation + QStringLiteral(",  ") + num(static_cast<int>(measures.size()))
                  + QStringLiteral(" takter ");
    for (const auto &m : measures) {
        out += QStringLiteral("\n - ") + m->toString();
    }
    return out;
}

// ---------------------------------------------------------------- Score

Score::Score() : ownParameters(std::make_unique<ScoreCurrentParameters>(this))
{
    scoreParameters = ownParameters.get();
}

Score::~Score() = default;

void Score::setDefaultTimeSignature(int b, int bt)
{
    if (beats == 0) beats = b;
    if (beatType == 0) beatType = bt;
}

void Score::setDefaultMetronome(int pm, int bu)
{
    if (perMinute == 0) perMinute = pm;
    if (beatUnit == 0) beatUnit = bu;
}

void Score::setDefaultSoundTempo(int tempo)
{
    if (soundTempo == 0) soundTempo = tempo;
}

void Score::setDefaultDivisions(int d)
{
    if (divisions == 0) divisions = d;
}

int Score::nbrSignatures() const
{
    if (parts.empty() || !parts.front()->partParameters) {
        return 0;
    }
    return std::abs(parts.front()->partParameters->fifths);
}

void Score::init()
{
    // The parts point into the previous document; drop them before it.
    parts.clear();
    measureEndPositions.clear();
    playOrder = PlayOrder();
    noteTypeCount.fill(0);
    beats = beatType = perMinute = beatUnit = soundTempo = divisions = 0;
    slurTieCounter = 0;
    // Each score starts its layout afresh: a wide or loud score before must not
    // leave its width, gaps or volume to the next one.
    width = 0;
    duration = 0;
    endHorPos = 0;
    currentVolume = 65;
    wedgeVolumeChange = 0;
    maxSpaceAbove = maxSpaceBelow = distanceBetweenParts = 0;
    graces.clear();
    openSlurParts.clear();
    openTieParts.clear();
    startDurationLastNote.fill(0);
    endDurationLastNote.fill(0);
    lastNote = nullptr;

    ScoreCurrentParameters &p = *ownParameters;
    p.speedPercent = 100;
    p.volumePercent = 50;
    p.beats = p.beatType = p.perMinute = p.beatUnit = p.soundTempo = p.divisions = 0;
    p.millisecondsPerDivision = 500;
    p.quarterMsNumerator = 1000;
    p.quarterMsDenominator = 1;
    p.viewStartMeasureIndex = 0;
    p.viewEndMeasureIndex = 8;
    p.measuresInView = 8;
    p.viewPortWidth = 0;
    p.lineOffset = 0;
    p.sizePerDivision = 0;
}

void Score::parseXml(pugi::xml_node root)
{
    try {
        const char *rootName = xmlLocalName(root);
        if (xmlNameIs(rootName, "score-timewise")) {
            raise(QStringLiteral("score-timewise : the score is written measure by measure (timewise); "
                                 "only partwise MusicXML can be read"));
        }
        if (!xmlNameIs(rootName, "score-partwise")) {
            raise(QString::fromUtf8(rootName) + QStringLiteral(" : the document is not a MusicXML score"));
        }
        // A work without a title is valid MusicXML; the movement title stands in.
        const pugi::xml_node work = xmlFirstChild(root, "work");
        title = work && !xmlFirstChild(work, "work-title") ? QString() : xmlSubElementStringValue(root);
        if (title.isEmpty()) {
            title = xmlStringValue(root, "movement-title");
        }
        forEachChildElement(root, [&](pugi::xml_node c) {
            const char *name = xmlLocalName(c);
            if (xmlNameIs(name, "part")) {
                const QString id = xmlStringAttribute(c, "id");
                const pugi::xml_node scorePart = xmlFindSubElement(xmlSubElement(root), id);
                const QString partName = xmlStringValue(scorePart, "part-name");
                const QString abbreviation = xmlStringValue(scorePart, "part-abbreviation");
                if (!partMayBeSung(c, partName, abbreviation)) {
                    return;
                }
                auto part = std::make_unique<Part>();
                part->parseXml(c, *this);
                // Its notes are read: a part no name made a voice takes one from their range now.
                if (!settleVoiceFromNotes(*part)) {
                    return;
                }
                parts.push_back(std::move(part));
            } else if (xmlNameIs(name, "part-list") || xmlNameIs(name, "credit")
                       || xmlNameIs(name, "movement-title") || xmlNameIs(name, "identification")
                       || xmlNameIs(name, "work") || xmlNameIs(name, "defaults")) {
                // Titles and page layout: the title is read above.
            } else {
                logLine(QStringLiteral("Score.parseXml : unknown child-element : ") + QString::fromUtf8(name));
            }
        });
        ownParameters->initCurrentTempo();
        calculatePositions();
        playOrder = playOrderOf(*this);
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Score.parseXml: ") + errorText(e);
        logLine(text);
        raise(text);
    }
}

void Score::calculatePositions()
{
    for (const auto &p : parts) {
        p->scoreParameters = ownParameters.get();
        p->checkInitialTempoValues();
        p->calculateDistanceBetweenParts(*this);
    }
    for (const auto &p : parts) {
        p->scoreParameters = ownParameters.get();
        p->calculatePositions(*this);
    }
    endHorPos = width;
}

void Score::initVoiceAccDuration()
{
    // All nine slots start afresh in each measure, so voices 5 to 8 do not drift.
    startDurationLastNote.fill(0);
    endDurationLastNote.fill(0);
}

void Score::updateVoiceAccDuration(int voice, int d)
{
    if (voice < 0 || voice > 8) {
        raise(QStringLiteral("voice ") + num(voice) + QStringLiteral(" is outside 0 to 8"));
    }
    const auto slot = static_cast<size_t>(voice);
    startDurationLastNote[slot] = endDurationLastNote[slot];
    endDurationLastNote[slot] += d;
    checkedInt(endDurationLastNote[slot], "the length of a measure");
}

int Score::measureDurationFromVoiceAccDuration() const
{
    return checkedInt(*std::max_element(endDurationLastNote.begin(), endDurationLastNote.end()), "the length of a measure");
}

double Score::heightSystemLine(int n) const { return n * staffHeight + distanceBetweenParts * (n - 1); }

double Score::heightSystemParanthese(int n) const { return heightSystemLine(n) + 30; }

QString Score::toString() const
{
    QString out = title + QStringLiteral(",  ") + num(static_cast<int>(parts.size())) + QStringLiteral(" stemmer ");
    for (const auto &p : parts) {
        out += QStringLiteral("\n") + p->toString();
    }
    return out;
}

namespace {
const QString readErrorPrefix = QStringLiteral("Feil ved innlesing av XML-fil: ");

void readText(Score &score, const QString &text)
{
    score.init();
    score.musicXml = std::make_unique<MusicXml>(text);
    score.parseXml(score.musicXml->root());
}
} // namespace

void Score::parseXmlText(const QString &text)
{
    if (text.isEmpty()) {
        return;
    }
    try {
        readText(*this, text);
    } catch (const std::exception &e) {
        raise(readErrorPrefix + errorText(e));
    }
}

QFuture<void> Score::fetchXml(const QString &location)
{
    return fetchXmlContent(location)
        .then(QtFuture::Launch::Sync,
              [this](const QString &text) {
                  if (!text.isEmpty()) {
                      readText(*this, text);
                  }
              })
        .onFailed([](const std::exception &e) { raise(readErrorPrefix + errorText(e)); });
}

QString Score::loadNow(const QString &location)
{
    QString text;
    try {
        const QFuture<QString> fetching = fetchXmlContent(location);
        waitOnEventLoop(fetching);
        text = fetching.result(); // rethrows a failure
    } catch (const std::exception &e) {
        return readErrorPrefix + errorText(e);
    }
    if (text.isEmpty()) {
        return readErrorPrefix + QStringLiteral("nothing could be read from ") + location;
    }
    try {
        parseXmlText(text);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

std::array<bool, 3> soundIconFlagsFor(Instrument instrument, const std::array<bool, 4> &g)
{
    switch (instrument) {
    case Instrument::soprano:
        return {g[0], g[0], g[0]};
    case Instrument::alt:
        return {g[1], g[1], g[1]};
    case Instrument::tenor:
        return {g[2], g[2], g[2]};
    case Instrument::basso:
        return {g[3], g[3], g[3]};
    case Instrument::solo:
        return {g[0], g[0], g[0]};
    case Instrument::sa:
        return {g[0], g[1], g[1]};
    case Instrument::tb:
        return {g[2], g[3], g[3]};
    case Instrument::instrumental:
        break;
    }
    return {false, false, false};
}
