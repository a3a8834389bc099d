#pragma once
// Which choir voice a part sings. Its name decides first (its abbreviation too,
// and alone when the part has no name): the short table of whole names read
// since the first version, then numbered names ("Alto II", "S. 1"), a voice
// name followed by other words ("Bass (solo)") and the voice names of older
// and other-language scores ("Cantus", "Tenorstimme", "Bariton"). A part that
// no name rule knows but whose notes carry words is sung as well; its voice
// group then comes from the median pitch of its notes, so that choice waits
// until the part is read:
//
//   partMayBeSung (before reading: skips instrumental parts unread)
//   -> Part::parseXml -> settleVoiceFromNotes (after reading)
#include "core/model/music_model.h"

#include <QString>

#include <pugixml.hpp>

#include <optional>

// The voice a part's name gives.
struct NamedVoice {
    Instrument instrument = Instrument::instrumental;
    // The fixed column's label: the table's short name ("Tenore"), or the part's
    // own name (first line) for the other rules; the part name when no voice is named.
    QString voiceName;
};

// The voice named by a part name and abbreviation; instrumental (voiceName the name) when none is.
NamedVoice voiceFromName(const QString &partName, const QString &partAbbreviation);

// The voice kind named by a part's abbreviation or name; instrumental (logged) when neither names one.
Instrument identifyInstrumentEnum(const QString &partName, const QString &partAbbreviation);
// Sets the part's instrument and voiceName from its name and abbreviation (voiceFromName).
void identifyInstrument(Part &part, const QString &partName, const QString &partAbbreviation);

// Whether a text is sung words rather than a figure or a sign set as a lyric
// (figured bass "6", "b7", "♯"); false for those and for an empty text.
bool isSungText(const QString &lyricText);

// Whether an unread part element has a note whose lyric is sung words; false for any other node.
bool partElementCarriesLyrics(pugi::xml_node partElement);

// Whether a part element is to be read as a voice: its name names one or its
// notes carry words. False (and "identifyInstrument : <name> = instrumental"
// logged) when neither.
bool partMayBeSung(pugi::xml_node partElement, const QString &partName, const QString &partAbbreviation);

// Median MIDI number of the part's sounding notes (rests and grace notes left
// out, chord notes counted); nothing when it has none.
std::optional<double> medianMidiPitch(const Part &part);

// The voice group (soprano, alt, tenor or basso) of a median MIDI number.
Instrument voiceGroupOfMedian(double medianMidi);

// Called once a part is read: a part its name made a voice stays as it is
// (recognised by name); one that no name rule knows but whose notes carry
// words takes its voice group from their median pitch, its own name (or
// "Voice") as label, and is recognised by range. False, with the part left
// as it is, when the part is no voice after all.
bool settleVoiceFromNotes(Part &part);

// "name" or "range", as the --info line writes it.
const char *recognisedByText(RecognisedBy by);
