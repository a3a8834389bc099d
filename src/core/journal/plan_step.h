#pragma once
// A step of the practice plan: a passage of neighbouring measures and the speed to loop it at.
// Small on purpose: the note sheet keeps the step in force without the journal's types.

// Neighbouring measures by index, first..last; -1 when there is none.
struct Passage {
    int first = -1;
    int last = -1;
    bool valid() const { return first >= 0 && last >= first; }
    bool contains(int measure) const { return valid() && measure >= first && measure <= last; }
    bool operator==(const Passage &) const = default;
};

// A passage and the speed to loop it at.
struct PlanStep {
    Passage passage;
    double speedPercent = 0;
    bool operator==(const PlanStep &) const = default;
};
