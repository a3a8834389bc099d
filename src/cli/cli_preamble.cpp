/*
 * Shared helpers for the headless commands: splitting arguments, checking numeric values,
 * reporting bad arguments with the command's usage, loading user settings and scores, and finding
 * parts by name. Argument problems are thrown as std::invalid_argument, so each command can catch
 * them in one place and pass them to badArguments for exit code 2.
 */
#include "cli/cli_preamble.h"

#include "cli/command_line.h"
#include "core/files/score_loading.h"
#include "core/audio/playback/transpose.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/model/part_labels.h"
#include "core/base/logging.h"
#include "core/base/read_problem.h"
#include "core/dictionary/dictionary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace cli {

// A value option always takes the next argument, even one starting with "--", so "--speed --minus"
// gives speed the text "--minus". Repeated options are kept in order, and any other word beginning
// with "--" throws.
CommandArgs splitArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flags)
{
    CommandArgs out;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (valueOptions.contains(a)) {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument((a + " needs a value").toStdString());
            }
            out.options.emplace_back(a, args[++i]);
        } else if (flags.contains(a)) {
            out.options.emplace_back(a, QString());
        } else if (a.startsWith("--")) {
            throw std::invalid_argument(("unknown option " + a).toStdString());
        } else {
            out.plain << a;
        }
    }
    return out;
}

// Bounds are inclusive; text that does not parse, NaN and infinity are rejected, e.g. "150" for 0
// to 100 throws.
double number(const QString &option, const QString &text, double low, double high)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high) {
        throw std::invalid_argument(
            QString("%1 wants a number from %2 to %3, not \"%4\"").arg(option).arg(low).arg(high).arg(text).toStdString());
    }
    return v;
}

int semitones(const QString &text)
{
    bool ok = false;
    // toInt fails on "1.5", so fractions are rejected along with values outside the range.
    const int n = text.toInt(&ok);
    if (!ok || n < -maxTranspose || n > maxTranspose) {
        throw std::invalid_argument(QString("--transpose wants a whole number from %1 to %2, not \"%3\"")
                                        .arg(-maxTranspose)
                                        .arg(maxTranspose)
                                        .arg(text)
                                        .toStdString());
    }
    return n;
}

int badArguments(const char *command, const std::exception &error)
{
    // An unknown command name prints an empty usage instead of failing; the result is always exit
    // code 2.
    const Command *c = findCommand(command);
    std::fprintf(stderr, "choir-trainer %s: %s\nUsage: choir-trainer %s %s\n", command, error.what(), command,
                 c ? c->usage : "");
    return 2;
}

CommandSettings::CommandSettings() { waitOnEventLoop(_user.loadUserSettings()); }

QString loadScoreOrError(Score &score, const QString &location) { return loadScoreNow(score, location); }

// A score that loads but yields no sung part is an error too: the location is logged, and the
// message comes from the dictionary.
QString loadSungScore(Score &score, const QString &location)
{
    if (QString error = cli::loadScoreOrError(score, location); !error.isEmpty()) {
        return error;
    }
    if (score.parts.empty()) {
        logLine(QStringLiteral("no sung part could be read from ") + location);
        return Dictionary().readProblem(ReadProblem::noSungPart);
    }
    return {};
}

// A part that belongs to the score gets the label distinctPartLabels gives at its index; any other
// part gets its own label.
QString partLabel(const Score &score, const Part &part)
{
    std::vector<const Part *> parts;
    for (const auto &p : score.parts) {
        parts.push_back(p.get());
    }
    const auto at = std::find(parts.begin(), parts.end(), &part);
    return at == parts.end() ? ownPartLabel(part) : distinctPartLabels(parts).value(qsizetype(at - parts.begin()));
}

// The first match wins: a distinct label compared without case, then each part's name, voice name,
// id or abbreviation, in part order. With no match it throws std::runtime_error listing the
// labels.
const Part &partNamed(const Score &score, const QString &name, const QString &location)
{
    std::vector<const Part *> parts;
    for (const auto &p : score.parts) {
        parts.push_back(p.get());
    }
    // The label shown first: where two parts share a name, it is the one that tells them apart.
    const QStringList labels = distinctPartLabels(parts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] && labels.value(qsizetype(i)).compare(name, Qt::CaseInsensitive) == 0) {
            return *parts[i];
        }
    }
    for (const auto &p : score.parts) {
        for (const QString &n : {p->partName, p->voiceName, p->id, p->partAbbreviation}) {
            if (!n.isEmpty() && n.compare(name, Qt::CaseInsensitive) == 0) {
                return *p;
            }
        }
    }
    QStringList names;
    for (const QString &label : labels) {
        names << label;
    }
    throw std::runtime_error(QStringLiteral("no part \"%1\" in %2; its parts are: %3")
                                 .arg(name, location, names.join(QStringLiteral(", ")))
                                 .toStdString());
}

} // namespace cli
