#pragma once
// Reading what a measure says about the order of play beyond the plain bar
// line kinds: the number and text of an ending, the times of a repeat, and the
// jump marks (segno, coda, to coda, fine, da capo, dal segno) from directions,
// sound elements and bar lines. The order itself is worked out in
// core/layout/play_order once the score is read.
#include <pugixml.hpp>

struct BarLine;
class Measure;

// Adds the ending's number and text, the repeat's times and after-jump, and a
// segno or coda sign of a <barline> element; never fails (unreadable values stay unset).
void readBarLineOrderMarks(pugi::xml_node barline, BarLine &bar, Measure &measure);
// Adds the jump marks of a <direction> or <sound> element to the measure (its
// JumpMarks are made when the first mark is met); never fails.
void readJumpMarks(pugi::xml_node element, Measure &measure);
