// --progress SCORE --part NAME: the runs of a part kept in the practice journal, one JSON line
// each (date, speed, inTunePercent, ...), and a last line with the weakest measures of the
// latest runs. --progress-csv OUT.csv [SCORE] [--part NAME]: the journal (or a score's, or a
// part's share of it) as CSV for a spreadsheet; "-" writes it to standard output.
#include "cli/command_line.h"

#include "cli/cli_preamble.h"
#include "core/journal/practice_journal.h"
#include "core/journal/progress.h"
#include "core/model/music_model.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// The value rounded to unit (1, 0.1), as the nearest double to the decimal, so it prints as "-77.8".
double progressRounded(double v, double unit)
{
    // Rounding 1/unit first keeps the scale a whole number, although 0.1 has no exact double. With
    // unit 0.1 the scale is 10, so -77.777 becomes round(-777.77) / 10 = -778 / 10 = -77.8.
    const double scale = std::round(1 / unit);
    return std::round(v * scale) / scale;
}

// Says where a journal found damaged (on opening it or on reading it) was kept.
void tellJournalKept(const char *command)
{
    // Nothing is printed for an empty notice. The same call is made after opening and after
    // reading, so damage found at either step reaches stderr.
    if (const QString kept = takeJournalKeptNotice(); !kept.isEmpty()) {
        std::fprintf(stderr, "choir-trainer %s: %s\n", command, journalKeptSentence(kept).toLocal8Bit().constData());
    }
}

// The journal to read; a journal never made is not made by reading it.
std::unique_ptr<PracticeJournal> progressJournal(const char *command)
{
    // A missing journal gives nullptr instead of a constructed PracticeJournal. Callers treat
    // nullptr as a journal with no runs: an empty run list, or a CSV with the heading alone.
    if (!QFileInfo::exists(PracticeJournal::defaultPath())) {
        return nullptr;
    }
    auto journal = std::make_unique<PracticeJournal>();
    // This is told before the open check, so the note of where a damaged journal was kept still
    // reaches the user when opening then fails.
    tellJournalKept(command);
    // An existing journal that cannot be opened is an error for the command (exit 1), unlike a
    // journal that does not exist.
    if (!journal->isOpen()) {
        throw std::runtime_error(journal->error().toStdString());
    }
    return journal;
}

} // namespace

int runProgress(const QStringList &args)
{
    QString location, partName;
    try {
        // Only --part takes a value and there are no flags, so any other option makes splitArgs
        // throw, and the command exits with 2.
        const cli::CommandArgs split = cli::splitArgs(args, {"--part"});
        // When --part is given more than once, the last value is the one kept.
        for (const auto &[a, v] : split.options) {
            partName = v;
        }
        if (split.plain.size() != 1) {
            throw std::invalid_argument("give the score");
        }
        if (partName.isEmpty()) {
            throw std::invalid_argument("--part names the part");
        }
        location = split.plain.front();
    } catch (const std::exception &e) {
        return cli::badArguments("--progress", e);
    }
    try {
        Score score;
        // A load failure prints the loader's own text without the command prefix and exits with 1.
        if (const QString error = cli::loadScoreOrError(score, location); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        // partNamed throws when no part matches; the outer catch prints that message with the
        // command prefix.
        const Part &part = cli::partNamed(score, partName, location);
        const std::unique_ptr<PracticeJournal> journal = progressJournal("--progress");
        // Runs are looked up by the score's textHash and the part's id. Without a journal the list
        // is empty, but the summary line below is still printed.
        const std::vector<RunSummary> runs = journal ? journal->runs(score.textHash, part.id) : std::vector<RunSummary>();
        for (const RunSummary &r : runs) {
            // ordered_json keeps the keys in the order written, so every run line lists its fields
            // in this order.
            const nlohmann::ordered_json line{
                {"date", r.when.toString(Qt::ISODateWithMs).toStdString()},
                {"speed", progressRounded(r.speedPercent, 0.1)},
                {"inTunePercent", progressRounded(r.inTunePercent, 0.1)},
                {"transpose", r.transpose},
                {"repeatsAsWritten", r.repeatsAsWritten},
                {"fermatasHeld", r.fermatasHeld},
                {"how", r.source == RunSource::take ? "take" : "sing-along"},
                {"notes", r.notes},
                {"inTune", r.inTune}};
            // dump() without an indent writes each run as one compact line.
            std::printf("%s\n", line.dump().c_str());
        }
        // Only the latest recentRuns runs feed the weakest-measure figures.
        const std::vector<RunTallies> recent =
            journal ? journal->tallies(score.textHash, part.id, recentRuns) : std::vector<RunTallies>();
        // Told again, because reading the journal can also find damage.
        tellJournalKept("--progress");
        nlohmann::ordered_json weakest = nlohmann::ordered_json::array();
        for (const MeasureProgress &m : weakestMeasures(measureProgress(recent, int(part.measures.size())), -1)) {
            // measureIndex is used to look up the measure's printed number, so "measure" reports
            // the label as written in the score rather than a position. A missing trend is written
            // as JSON null.
            weakest.push_back({{"measure", part.measures[std::size_t(m.measureIndex)]->number.toStdString()},
                               {"inTunePercent", progressRounded(*m.share, 0.1)},
                               {"trend", m.trend ? nlohmann::ordered_json(progressRounded(*m.trend, 0.1))
                                                 : nlohmann::ordered_json(nullptr)}});
        }
        // "runs" counts every run listed above, not only the recent ones that feed
        // weakestMeasures.
        const nlohmann::ordered_json summary{{"summary", true},
                                             {"part", cli::partLabel(score, part).toStdString()},
                                             {"runs", runs.size()},
                                             {"weakestMeasures", weakest}};
        // The "summary": true key sets this last line apart from the run lines.
        std::printf("%s\n", summary.dump().c_str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "choir-trainer --progress: %s\n", e.what());
        return 1;
    }
}

int runProgressCsv(const QStringList &args)
{
    QString out, location, partName;
    try {
        const cli::CommandArgs split = cli::splitArgs(args, {"--part"});
        for (const auto &[a, v] : split.options) {
            partName = v;
        }
        // One or two plain arguments are accepted: the output first, then an optional score.
        if (split.plain.isEmpty() || split.plain.size() > 2) {
            throw std::invalid_argument("give the CSV file to write (- for standard output), and a score if wanted");
        }
        // --part is refused without a score, since a part id can only be found in a loaded score.
        if (!partName.isEmpty() && split.plain.size() < 2) {
            throw std::invalid_argument("--part needs the score it belongs to");
        }
        out = split.plain.front();
        // value(1) gives an empty string when only the output was given, and later code takes that
        // to mean the whole journal.
        location = split.plain.value(1);
    } catch (const std::exception &e) {
        return cli::badArguments("--progress-csv", e);
    }
    try {
        // An empty hash and partId select every run. A hash alone narrows the export to one score,
        // and a partId narrows it further to that part.
        QString hash, partId;
        if (!location.isEmpty()) {
            Score score;
            if (const QString error = cli::loadScoreOrError(score, location); !error.isEmpty()) {
                std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
                return 1;
            }
            hash = score.textHash;
            if (!partName.isEmpty()) {
                partId = cli::partNamed(score, partName, location).id;
            }
        }
        // A journal never begun is not made by exporting it: its export is the heading alone.
        const std::unique_ptr<PracticeJournal> journal = progressJournal("--progress-csv");
        QString why;
        // "-" means standard output. It is wrapped in a QFile over stdout, so writeCsv writes to
        // it as to any device.
        if (out == QLatin1String("-")) {
            QFile stdOut;
            if (!stdOut.open(stdout, QIODevice::WriteOnly)) {
                throw std::runtime_error("standard output cannot be written");
            }
            const QByteArray heading = PracticeJournal::csvHeading();
            // Without a journal only the heading is written. A short write becomes the error text.
            why = journal ? journal->writeCsv(stdOut, hash, partId)
                  : stdOut.write(heading) == heading.size() ? QString()
                                                            : QStringLiteral("standard output cannot be written");
        } else if (journal) {
            why = journal->exportCsv(out, hash, partId);
        } else {
            // QSaveFile writes to a temporary file and replaces out only on commit, so a failed
            // write leaves any earlier file as it was.
            QSaveFile file(out);
            const QByteArray heading = PracticeJournal::csvHeading();
            if (!file.open(QIODevice::WriteOnly) || file.write(heading) != heading.size() || !file.commit()) {
                why = QStringLiteral("%1 could not be written: %2").arg(out, file.errorString());
            }
        }
        // Every failure path sets why. It is thrown here so all failures share one error line and
        // exit 1.
        if (!why.isEmpty()) {
            throw std::runtime_error(why.toStdString());
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "choir-trainer --progress-csv: %s\n", e.what());
        return 1;
    }
}
