#pragma once
// Laying out a score that has been read: the tempo in force, each part's
// spacing and vertical room, then in one pass per part the start, length, x
// and y of every measure and note, the playing volumes (dynamics and
// hairpins), the sub-voices of chords, the places of grace notes and the
// slope and heights of beams. Positions are logical pixels of the score
// canvas; durations are divisions.
class Beam;
class Part;
class Score;

// Lays out score; raises for a voice outside 0 to 8, a part with more measures
// than the first, a secondary beam without a main beam, a chord of more than
// 1000 notes or a length beyond an int (the text names the step, as
// "Note.calculatePositions: measure 7: voice 9 is outside 0 to 8").
void layOutScore(Score &score);

// Gives beam its slope and the height at each of its notes, from the notes'
// places; raises for a secondary beam whose first note has no main beam.
void placeBeam(Beam &beam, const Part &part);
