#pragma once
// Chord building: the notes of one measure turned into timed sounds, grouped by
// when they start after the measure's beginning and how long they sound.
#include "core/model/music_model.h"
#include "core/audio/engine/sound.h"

#include <climits>
#include <map>
#include <utility>
#include <vector>

class Preset;

// A map from integer keys that keeps its entries in insertion order.
template <typename V>
class InsertionOrderedMap {
public:
    using Entry = std::pair<int, V>;

    // The value under key, added empty at the end when missing.
    V &operator[](int key)
    {
        for (Entry &e : entries) {
            if (e.first == key) {
                return e.second;
            }
        }
        entries.emplace_back(key, V{});
        return entries.back().second;
    }
    const V *find(int key) const
    {
        for (const Entry &e : entries) {
            if (e.first == key) {
                return &e.second;
            }
        }
        return nullptr;
    }
    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

    std::vector<Entry> entries;
};

// The last identity given a sound in each part position and voice, so a tied
// note in the next measure is not struck again; with the other notes of its
// chord, so a tied chord (a piano's, above all) is held whole, not struck again.
class PrevNoteTable {
public:
    QString get(int partIndex, int voice) const;
    // Whether identity sounded last in this part and voice, alone or in the chord that sounded last.
    bool sounded(int partIndex, int voice, const QString &identity) const;
    // identity sounded last; inChord adds it to the chord that sounded just before it.
    void set(int partIndex, int voice, const QString &identity, bool inChord = false);
    void clear() { cells.clear(); }

private:
    struct Cell {
        QString last;
        std::vector<QString> chord;
    };
    std::map<std::pair<int, int>, Cell> cells;
};

class Chord {
public:
    int millisecondsDuration = 0;
    std::vector<Sound> sounds;

    // Appends the note's sound at level / 10000 × 1.3 × volume / 100 (at most 1); throws for a note without a playable pitch.
    void addSound(const Note &note, double level);
};

class ChordGroup {
public:
    int millisecondsDelay = 0;
    InsertionOrderedMap<std::vector<Chord>> chords;

    // Adds the note with its tied length, following ties no further than measure index lastMeasure;
    // errors are logged ("addSound error ...") and the note stays silent.
    void addSound(const Part &part, const Note &note, double level, PrevNoteTable &prevNote,
                  double speedPercent = 100, int lastMeasure = INT_MAX, bool holdFermatas = true);
};

class MeasureChords {
public:
    InsertionOrderedMap<std::vector<ChordGroup>> chordGroups;
    // The speed (100: as written) its times are taken at.
    double speedPercent = 100;
    // Whether notes under a fermata (and all that sound with them) are held.
    bool holdFermatas = true;

    // Adds a group of its own for the note under its start delay (ties followed up to lastMeasure).
    void addSound(const Part &part, const Note &note, double level, PrevNoteTable &prevNote,
                  int lastMeasure = INT_MAX);
    // Number of sounds in all groups.
    int soundCount() const;
};

// Builds the chords of one measure at a time from the score, the preset given
// for playing and each part's sound icons.
class ChordBuilder {
public:
    explicit ChordBuilder(const Score &score) : score(score) {}

    const Score &score;
    const Preset *selectedPreset = nullptr;
    MeasureChords nextMeasureChords;
    PrevNoteTable prevNote;
    // The last measure index the sounds of the next measure built may reach:
    // where the music jumps after a measure, a note tied over its bar line stops there.
    int soundsUntil = INT_MAX;
    // A level factor for each part by its partIndex (1 where none is given; 0 leaves the part out),
    // so a practice track can bring one part forward and keep the others behind it.
    std::vector<double> partLevels;
    // Semitones the sound of every note is moved (the notes stay as written).
    int transpose = 0;
    // The speed the chords are timed at and the overall volume (playback's transport gives both).
    double speedPercent = 100;
    double volumePercent = 50;
    // Fermatas held (as written) or played in time.
    bool holdFermatas = true;

    // Builds measure index into nextMeasureChords; leaves it unchanged when lastIndex < index.
    void _buildNextMeasure(int index, int lastIndex);
    // Sounds the note as the voice its part's instrument gives it (instrumental parts never sound).
    void _playNote(const Part &part, const Note &note);
    // Adds the note at the preset level of voice (0 soprano .. 3 bass) when its sound icon allows.
    void _playVoice(const Part &part, const Note &note, int voice);
    // Adds the notes of measure index of the accompaniment's parts that are switched on, at the
    // preset's accompaniment level (percussion never sounds).
    void _playAccompaniment(int index);
    // Whether a note of this sub-voice sounds with these flags (sub-voice 1, 2, 3+).
    static bool _shallPlayVoice(const std::array<bool, 3> &flags, const Note &note);
};
