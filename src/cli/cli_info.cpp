/*
 * Builds one JSON object per score file for --info and prints each as a single line on standard
 * output. The object covers the file's parts, accompaniment, tempo and layout fields, durations,
 * tempo changes, play order and load time. infoOf times only the load, then counts notes per part.
 * The durations, tempo changes and measure order are filled only when loading succeeded and at
 * least one sung part exists; otherwise the durations stay 0 and those lists stay empty. runInfo
 * calls infoOf for each file in turn and turns the "ok" fields into the exit code.
 */
#include "cli/command_line.h"

#include "cli/cli_preamble.h"
#include "core/layout/timing.h"
#include "core/model/music_model.h"
#include "core/reading/voice_names.h"
#include "core/files/score_loading.h"

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

using nlohmann::ordered_json;

// Rounds to steps of 1/scale; with scale 1000, 12.34567 becomes 12346 / 1000 = 12.346.
double rounded(double v, double scale) { return std::round(v * scale) / scale; }

ordered_json infoOf(const QString &file)
{
    Score score;
    QElapsedTimer timer;
    timer.start();
    // An empty error string means the load succeeded; on failure the object is still built from
    // whatever the score holds.
    const std::string error = cli::loadScoreOrError(score, file).toStdString();
    const double loadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // A reference into score, read for the tempo fields and tempo changes further down.
    const ScoreTempo &p = score.tempo();

    ordered_json parts = ordered_json::array();
    for (const auto &part : score.parts) {
        int notes = 0;
        // A part's note count is the sum of the sizes of its measures' note lists.
        for (const auto &m : part->measures) {
            notes += static_cast<int>(m->notes.size());
        }
        parts.push_back({{"id", part->id.toStdString()},
                         {"partName", part->partName.toStdString()},
                         {"partAbbreviation", part->partAbbreviation.toStdString()},
                         {"voiceName", part->voiceName.toStdString()},
                         {"instrument", enumText(part->instrument).toStdString()},
                         {"recognisedBy", recognisedByText(part->recognisedBy)},
                         {"measures", part->measures.size()},
                         {"notes", notes}});
    }
    // The instrumental parts kept under the voices (not drawn; they sound when asked for).
    ordered_json accompaniment = ordered_json::array();
    for (const auto &part : score.accompaniment) {
        int notes = 0;
        for (const auto &m : part->measures) {
            notes += static_cast<int>(m->notes.size());
        }
        accompaniment.push_back(
            {{"id", part->id.toStdString()}, {"name", part->partName.toStdString()}, {"notes", notes}});
    }
    long long durationMs = 0;
    long long durationAsWrittenMs = 0;
    long long durationWithoutHoldsMs = 0;
    ordered_json measureOrder = ordered_json::array();
    ordered_json tempoChanges = ordered_json::array();
    // All durations and the measure order are taken from the first sung part's measures alone.
    if (error.empty() && !score.parts.empty()) {
        const auto &measures = score.parts.front()->measures;
        for (const auto &m : measures) {
            durationMs += measureMilliseconds(*m, 100);
            // The only difference from the sum above is the false argument, reported under the key
            // for durations without fermata holds.
            durationWithoutHoldsMs += measureMilliseconds(*m, 100, false);
        }
        for (const TempoChange &c : p.tempoChanges) {
            // A tempo change whose measure index lies outside the first part's measures is still
            // listed, with an empty measure number.
            const bool known = c.measure >= 0 && std::size_t(c.measure) < measures.size();
            tempoChanges.push_back({{"measure", known ? measures[std::size_t(c.measure)]->number.toStdString() : std::string()},
                                    {"position", rounded(c.position, 1000)},
                                    {"quartersPerMinute", rounded(c.quartersPerMinute, 1000)}});
        }
        // The same measures in the order they sound as written: repeats and jumps included.
        for (const PlayStep &step : score.playOrder.steps) {
            // Each play step adds its measure again, so a measure heard twice through a repeat
            // counts twice in this total.
            durationAsWrittenMs += measureMilliseconds(*measures[std::size_t(step.measure)], 100);
        }
        for (const QString &number : score.playOrder.measureNumbers(score)) {
            measureOrder.push_back(number.toStdString());
        }
    }
    // ordered_json keeps insertion order, so every printed line has its fields in this same order.
    return {{"file", file.toStdString()},
            {"ok", error.empty()},
            {"error", error},
            {"title", score.title.toStdString()},
            {"parts", parts},
            {"accompaniment", accompaniment},
            {"divisions", p.divisions},
            {"beats", p.beats},
            {"beatType", p.beatType},
            {"perMinute", p.perMinute},
            {"beatUnit", p.beatUnit},
            {"soundTempo", p.soundTempo},
            {"millisecondsPerDivision", p.millisecondsPerDivision},
            {"sizePerDivision", p.sizePerDivision},
            {"width", score.width},
            {"distanceBetweenParts", score.distanceBetweenParts},
            {"durationMs", durationMs},
            {"durationAsWrittenMs", durationAsWrittenMs},
            {"durationWithoutFermataHoldsMs", durationWithoutHoldsMs},
            {"tempoChanges", tempoChanges},
            {"measureOrder", measureOrder},
            {"loadMs", rounded(loadMs, 1000)}};
}

} // namespace

int runInfo(const QStringList &files)
{
    // Exit codes: 2 when no file is given, 1 when any file failed to load, 0 otherwise.
    if (files.isEmpty()) {
        std::fputs("choir-trainer: --info needs at least one score file\n", stderr);
        return 2;
    }
    bool allLoaded = true;
    for (const QString &file : files) {
        const ordered_json line = infoOf(file);
        // Once a file fails, allLoaded stays false, but every remaining file is still reported.
        allLoaded = allLoaded && line["ok"].get<bool>();
        const std::string text = line.dump() + "\n";
        std::fputs(text.c_str(), stdout);
        // Flushing after each line lets a program reading the pipe see each result as soon as that
        // file is done.
        std::fflush(stdout);
    }
    return allLoaded ? 0 : 1;
}
