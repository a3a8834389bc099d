// --grade SCORE TAKE.wav --part NAME [--offset-ms N] [--speed P] [--from-measure M] [--save]:
// a sung take graded against one part, one JSON line per written note and a
// summary line. A take that begins at measure M (a passage) is graded against
// the notes from there on. With --save the run is kept in the practice journal.
#include "cli/command_line.h"

#include "cli/cli_preamble.h"
#include "core/audio/singing/grading.h"
#include "core/audio/singing/pitch_tracker.h"
#include "core/audio/export/track_export.h"
#include "core/base/pitch.h"
#include "core/audio/singing/take_reading.h"
#include "core/model/music_model.h"
#include "core/files/score_loading.h"
#include "core/journal/practice_journal.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

struct Options {
    QString score, take, part, fromMeasure;
    double offsetMs = 0;
    double speed = 100;
    bool save = false;
};

Options parse(const QStringList &args)
{
    Options o;
    const cli::CommandArgs split =
        cli::splitArgs(args, {"--part", "--offset-ms", "--speed", "--from-measure"}, {"--save"});
    for (const auto &[a, v] : split.options) {
        if (a == "--save") {
            o.save = true;
            continue;
        }
        if (a == "--part") {
            o.part = v;
            continue;
        }
        if (a == "--from-measure") {
            o.fromMeasure = v.trimmed();
            continue;
        }
        bool ok = false;
        const double n = v.toDouble(&ok);
        if (a == "--offset-ms") {
            if (!ok || !std::isfinite(n) || std::abs(n) > 10000) {
                throw std::invalid_argument("--offset-ms wants milliseconds from -10000 to 10000");
            }
            o.offsetMs = n;
        } else {
            if (!ok || n < 10 || n > 400) {
                throw std::invalid_argument("--speed wants a percentage from 10 to 400");
            }
            o.speed = n;
        }
    }
    if (split.plain.size() != 2) {
        throw std::invalid_argument("give the score and the recorded take");
    }
    if (o.part.isEmpty()) {
        throw std::invalid_argument("--part names the part that was sung");
    }
    o.score = split.plain[0];
    o.take = split.plain[1];
    return o;
}

// The value rounded to unit (1, 0.1, 0.01), as the nearest double to the decimal, so it prints
// as "-0.6" and not as "-0.6000000000000001"; null when there is none.
nlohmann::ordered_json optionalNumber(const std::optional<double> &v, double unit)
{
    const double scale = std::round(1 / unit);
    return v ? nlohmann::ordered_json(std::round(*v * scale) / scale) : nlohmann::ordered_json(nullptr);
}

// Keeps the graded take as a run of the practice journal; throws std::runtime_error when it could not.
void saveRun(const Score &score, const Options &o, const Part &part, const Grading &g)
{
    RunRecord run;
    run.score = scoreIdentity(score, o.score);
    run.partId = part.id;
    run.partName = cli::partLabel(score, part);
    run.when = QDateTime::currentDateTimeUtc();
    run.speedPercent = o.speed;
    // A take is graded on the score's straight timeline, fermatas held.
    run.repeatsAsWritten = false;
    run.fermatasHeld = true;
    run.source = RunSource::take;
    run.grading = g;
    PracticeJournal journal;
    if (const QString kept = takeJournalKeptNotice(); !kept.isEmpty()) {
        std::fprintf(stderr, "choir-trainer --grade: %s\n", journalKeptSentence(kept).toLocal8Bit().constData());
    }
    const QString why = journal.isOpen() ? journal.record(run) : journal.error();
    if (!why.isEmpty()) {
        throw std::runtime_error(QStringLiteral("--save: %1").arg(why).toStdString());
    }
}

} // namespace

int runGrade(const QStringList &args)
{
    Options o;
    try {
        o = parse(args);
    } catch (const std::exception &e) {
        return cli::badArguments("--grade", e);
    }
    if (o.save && !cli::CommandSettings().settings().keepPracticeJournal) {
        std::fprintf(stderr, "choir-trainer --grade: --save: the practice journal is switched off in the settings; "
                             "nothing was graded\n");
        return 1;
    }
    try {
        Score score;
        if (const QString error = cli::loadScoreOrError(score, o.score); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        const Part *part = &cli::partNamed(score, o.part, o.score);
        // Read in blocks and brought to the tracker's rate: a take of any rate and length.
        const std::vector<PitchEstimate> estimates = trackTakeFile(o.take).estimates;
        std::vector<WrittenNote> notes = writtenNotes(*part, o.speed);
        double offsetMs = o.offsetMs;
        if (!o.fromMeasure.isEmpty()) {
            int first = -1;
            for (const auto &m : part->measures) {
                if (m->number == o.fromMeasure) {
                    first = m->indexInPart;
                    break;
                }
            }
            if (first < 0) {
                throw std::runtime_error(
                    QStringLiteral("no measure numbered \"%1\" in %2").arg(o.fromMeasure, o.score).toStdString());
            }
            // The take's start is that measure's start on the score's timeline.
            offsetMs -= measureStartsMs(*part, o.speed)[size_t(first)];
            std::erase_if(notes, [first](const WrittenNote &n) { return n.measureIndex < first; });
        }
        const Grading g = gradeTake(notes, estimates, offsetMs);
        if (o.save) {
            // Kept before anything is printed: a run that could not be kept fails the command.
            saveRun(score, o, *part, g);
        }

        for (const NoteGrade &n : g.notes) {
            nlohmann::ordered_json line{{"measure", n.note.measureNumber.toStdString()},
                                        {"startMs", std::round(n.note.startMs)},
                                        {"written", midiName(n.note.midi).toStdString()},
                                        {"writtenMidi", n.note.midi},
                                        {"sungMidi", optionalNumber(n.sungMidi, 0.01)},
                                        {"centsOff", optionalNumber(n.centsOff, 0.1)},
                                        {"onsetMs", optionalNumber(n.onsetErrorMs, 1)},
                                        {"inTune", n.inTune}};
            std::printf("%s\n", line.dump().c_str());
        }
        const GradeSummary &s = g.summary;
        nlohmann::ordered_json worst = nlohmann::ordered_json::array();
        for (const auto &[index, misses] : s.worstMeasures) {
            worst.push_back({{"measure", part->measures[size_t(index)]->number.toStdString()}, {"misses", misses}});
        }
        nlohmann::ordered_json summary{{"summary", true},
                                       {"part", cli::partLabel(score, *part).toStdString()},
                                       {"notes", s.notes},
                                       {"sung", s.sung},
                                       {"inTune", s.inTune},
                                       {"inTunePercent", std::round(s.inTunePercent * 10) / 10},
                                       {"medianCentsOff", optionalNumber(s.medianCentsOff, 0.1)},
                                       {"medianOnsetMs", optionalNumber(s.medianOnsetMs, 1)},
                                       {"late", s.late},
                                       {"early", s.early},
                                       {"worstMeasures", worst}};
        if (o.save) {
            summary["saved"] = true;
        }
        std::printf("%s\n", summary.dump().c_str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "choir-trainer --grade: %s\n", e.what());
        return 1;
    }
}
