#pragma once
// Reading a partwise MusicXML document into the score model: the score and
// its voice parts, measures with attributes, barlines and directions, notes
// with pitches, lyrics and notations, and the beam, slur and tie ends, joined
// as the notes come. Bytes in, a new score out: the layout and the order of
// play are worked out afterwards by core/layout (core/files/score_loading
// does both for every load).
//
// One ScoreReader is made for one load. It carries what reading passes from
// note to note (the note read last, the slur and tie ends still open, the id
// counter of slurs and ties); the score keeps only what was read.
//
// Every element a level does not handle is logged as
// "<Class>.parseXml : unknown child-element : <name>" and skipped; errors are
// raised with each level's name in front ("Score.parseXml: Part.parseXml: ...").
#include "core/model/music_model.h"
#include "core/reading/score_bytes.h"

#include <QString>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>
#include <utility>
#include <vector>

class ScoreReader {
public:
    // A reader for one load into score (which the caller has cleared).
    explicit ScoreReader(Score &score);

    // Reads title and voice parts from the root element; raises
    // "Score.parseXml: <error>" (logged), keeping the parts read before.
    void read(pugi::xml_node root);
    // The same from a document handed out part by part; each voice read is released.
    void read(ScoreParts &document);

    // Slur and tie ends still waiting for their stop (never more than 256 of each).
    std::size_t openSlurEnds() const { return openSlurParts.size(); }
    std::size_t openTieEnds() const { return openTieParts.size(); }

private:
    // What the part list says of a part: its texts and the voice they name.
    struct PartVoice {
        QString name;
        QString abbreviation;
        Instrument instrument = Instrument::instrumental;
        QString voiceName; // the fixed column's label
    };
    PartVoice voiceOfPart(pugi::xml_node root, pugi::xml_node partElement) const;

    void readPart(pugi::xml_node element, Part &part, const PartVoice &voice);
    // Keeps the instrumental parts as the score's accompaniment (when it has a voice): each part
    // element with the part already read from it, or null when it is still to be read. A part
    // that cannot be read is left out (logged); the voices stay as they are.
    void readAccompaniment(pugi::xml_node root,
                           std::vector<std::pair<pugi::xml_node, std::unique_ptr<Part>>> &instrumental);
    void readMeasure(pugi::xml_node element, Part &part, Measure &measure);
    void readAttributes(pugi::xml_node element, Part &part, Attributes &attributes);
    void readBarLine(pugi::xml_node element, BarLine &barLine);
    void readDirection(pugi::xml_node element, Part &part, Measure &measure, Direction &direction);
    void readNote(pugi::xml_node element, Measure &measure, Note &note);
    // Moves the measure's cursor by a <backup> (back) or <forward> element.
    void moveCursor(pugi::xml_node element, Measure &measure, bool back);
    void readPitch(pugi::xml_node element, Pitch &pitch);
    void readRestPitch(pugi::xml_node element, Pitch &pitch);
    void readLyric(pugi::xml_node element, Lyric &lyric);
    void readNotations(pugi::xml_node element, Note &note);
    void readNotation(pugi::xml_node element, Note &note, Notation &notation);

    // Joins a note's beam end to the part's beams; false when it joins none (a stray end).
    bool registerBeamEnd(Part &part, BeamPart &end, const char *beamText);
    // Closes the beams never ended (only `only` when given) at the last note they got; a beam of one note goes.
    void closeOpenBeams(Part &part, Beam *only = nullptr);
    // Registers a slur or tie end of note (kept by the part); raises when number is not an integer.
    SlurOrTiePart *registerSlurOrTieEnd(Part &part, bool isTie, Note &note, const QString *number,
                                        const QString *type, const QString *orientation);
    void closeSlur(Part &part, SlurOrTiePart *stop);
    void closeTie(Part &part, SlurOrTiePart *stop);

    // A written duration in the part's one unit (see below); raises past an int.
    int inUnit(std::int64_t written) const;
    // Takes a <divisions> value as the one in force, counting the part anew in a finer unit when it needs one.
    void divisionsChange(Part &part, Measure &measure, int divisions);
    // The voice slot (1 to 8) of a <voice> text: in the order the part meets them.
    int voiceSlot(Part &part, const char *text);

    Score &score;
    Note *lastNote = nullptr;
    // Durations of a part are kept in one unit per quarter however often its
    // <divisions> change: the part's unit, a multiple of every value it met
    // (0 until the first). A duration written under `divisionsInForce` is
    // worth unit / divisionsInForce of it.
    int partUnit = 0;
    int divisionsInForce = 0;
    // Where the next note of the measure starts, the start of the last note
    // (a chord's notes start with it) and the furthest point reached, in the unit.
    std::int64_t cursor = 0;
    std::int64_t lastStart = 0;
    std::int64_t reach = 0;
    // The part's <voice> texts in the order met (the slot is the position, wrapped after eight).
    std::vector<std::string> voiceTexts;
    std::vector<SlurOrTiePart *> openSlurParts;
    std::vector<SlurOrTiePart *> openTieParts;
    // The part's beams begun and not yet ended.
    std::vector<Beam *> openBeams;
    int slurTieCounter = 0;
};

// The words in front of every reading error the user sees.
extern const QString readErrorPrefix;

// A new score read from a document's UTF-8 bytes, part by part (not yet laid out), with the
// bytes' SHA-256 as its textHash; raises the parser's or the reader's error as it is (without
// readErrorPrefix). helperFrom: see ScoreBytes.
std::unique_ptr<Score> readScore(QByteArray utf8, std::size_t helperFrom = ScoreBytes::helperFromDefault);
