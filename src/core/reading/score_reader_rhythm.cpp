// Where the notes of a measure start and how long they last: the cursor that
// backup and forward move, the one unit a part counts in however often its
// divisions change, and the voice slots that voices of any name take.
#include "core/reading/score_reader.h"

#include "core/base/logging.h"
#include "core/base/read_problem.h"
#include "core/reading/music_xml.h"
#include "core/reading/score_reader_private.h"

#include <algorithm>
#include <climits>
#include <numeric>

using namespace scorereading;

void ScoreReader::moveCursor(pugi::xml_node element, Measure &m, bool back)
{
    const char *what = back ? "backup" : "forward";
    const std::string t = xmlTextUtf8(xmlFirstChild(element, "duration"));
    const auto v = parseXmlInteger(t.c_str());
    if (!v || *v < 0) {
        // Without a length the element moves nothing; the notes after it still read.
        logLine(QStringLiteral("Measure.parseXml : ") + QString::fromUtf8(what) + QStringLiteral(" in measure ")
                + m.number + QStringLiteral(" has no duration (\"") + QString::fromStdString(t)
                + QStringLiteral("\"); skipped"));
        return;
    }
    const std::int64_t d = inUnit(*v);
    if (!back) {
        cursor += d;
        if (cursor > INT_MAX) {
            throw ReadProblemError(ReadProblem::tooLong,
                                   QStringLiteral("the length of a measure is too large: ") + QString::number(cursor));
        }
        reach = std::max(reach, cursor);
        return;
    }
    // Another voice follows: the groups of the one before have ended.
    if (!openBeams.empty()) {
        closeOpenBeams(*m.part());
    }
    cursor -= d;
    if (cursor < 0) {
        logLine(QStringLiteral("Measure.parseXml : backup in measure ") + m.number
                + QStringLiteral(" goes back before the measure's start; the next note starts at its start"));
        cursor = 0;
    }
}

int ScoreReader::inUnit(std::int64_t written) const
{
    if (partUnit == 0 || divisionsInForce == 0 || partUnit == divisionsInForce) {
        return static_cast<int>(written);
    }
    // Exact where the unit is a multiple of the divisions in force; rounded where a
    // change of divisions could not be followed exactly (see divisionsChange).
    const std::int64_t v = (written * partUnit + divisionsInForce / 2) / divisionsInForce;
    if (v > INT_MAX) {
        throw ReadProblemError(ReadProblem::tooLong,
                               QStringLiteral("duration: ") + QString::number(written) + QStringLiteral(" is too long"));
    }
    return static_cast<int>(v);
}

void ScoreReader::divisionsChange(Part &part, Measure &measure, int divisions)
{
    if (partUnit == 0) {
        partUnit = divisionsInForce = divisions;
        part.divisions = divisions;
        score.setDefaultDivisions(divisions);
        return;
    }
    divisionsInForce = divisions;
    if (partUnit % divisions == 0) {
        return;
    }
    // The part is counted anew in the least unit both values divide: every
    // duration read so far grows by the same factor, so nothing moves.
    const std::int64_t unit = std::lcm<std::int64_t>(partUnit, divisions);
    constexpr std::int64_t maxUnit = 1 << 22;
    const std::int64_t factor = unit / partUnit;
    std::int64_t largest = std::max({cursor, reach, lastStart});
    const auto measureLargest = [&](const Measure &m) {
        largest = std::max<std::int64_t>(largest, m.duration);
        for (const auto &n : m.notes) {
            largest = std::max<std::int64_t>(largest, std::max(n->duration, n->startDuration));
        }
    };
    for (const auto &m : part.measures) {
        measureLargest(*m);
    }
    measureLargest(measure);
    if (unit > maxUnit || largest * factor > INT_MAX) {
        logLine(QStringLiteral("Attributes.parseXml : divisions ") + num(divisions) + QStringLiteral(" in measure ")
                + measure.number + QStringLiteral(" cannot be counted exactly with ") + num(partUnit)
                + QStringLiteral("; the durations after it are rounded"));
        return;
    }
    const auto scale = [&](Measure &m) {
        m.duration = static_cast<int>(m.duration * factor);
        for (const auto &n : m.notes) {
            n->duration = static_cast<int>(n->duration * factor);
            n->startDuration = static_cast<int>(n->startDuration * factor);
        }
    };
    for (const auto &m : part.measures) {
        scale(*m);
    }
    scale(measure);
    cursor *= factor;
    reach *= factor;
    lastStart *= factor;
    // The score's divisions are the first part's: they follow its unit.
    if (score.parts.empty() && score.divisions == partUnit) {
        score.divisions = static_cast<int>(unit);
    }
    partUnit = static_cast<int>(unit);
    part.divisions = partUnit;
}

int ScoreReader::voiceSlot(Part &part, const char *text)
{
    std::string name = text ? text : "";
    // Blanks around a number are no part of the name ("1" and " 1 " are one voice).
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!name.empty() && blank(name.back())) {
        name.pop_back();
    }
    size_t first = 0;
    while (first < name.size() && blank(name[first])) {
        ++first;
    }
    name.erase(0, first);
    constexpr size_t slotCount = 8;
    size_t at = 0;
    while (at < voiceTexts.size() && voiceTexts[at] != name) {
        ++at;
    }
    if (at == voiceTexts.size()) {
        voiceTexts.push_back(name);
        if (at >= slotCount) {
            logLine(QStringLiteral("Note.parseXml : part ") + part.id + QStringLiteral(" has more than ")
                    + num(static_cast<int>(slotCount)) + QStringLiteral(" voices; voice \"") + QString::fromStdString(name)
                    + QStringLiteral("\" shares slot ") + num(static_cast<int>(at % slotCount) + 1));
        }
    }
    return static_cast<int>(at % slotCount) + 1;
}
