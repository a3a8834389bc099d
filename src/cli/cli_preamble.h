#pragma once
// What the headless commands share before their own work: splitting and reading
// their arguments, the user's settings, the score (read the one way every
// command reads it), the check that it has a part to sing, and the speed and
// volume to play it at.
#include "core/settings/settings.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <utility>
#include <vector>

class Part;
class Score;

namespace cli {

// A command's arguments: its options with their values in the order given (a flag's value is ""), and the rest.
struct CommandArgs {
    std::vector<std::pair<QString, QString>> options;
    QStringList plain;
};
// Splits args by the options that take a value and the flags; throws std::invalid_argument
// for an option without its value and for an unknown option.
CommandArgs splitArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flags = {});

// A number from low to high for option; throws std::invalid_argument with a message for the user.
double number(const QString &option, const QString &text, double low, double high);
// Semitones for --transpose; throws std::invalid_argument unless a whole number within the transposition range.
int semitones(const QString &text);

// Tells the user what was wrong with the arguments of command ("--grade") and its usage line; returns 2.
int badArguments(const char *command, const std::exception &error);

// The user's settings as the window would find them, read when made (the defaults when unreadable).
class CommandSettings {
public:
    CommandSettings();
    Settings &settings() { return *_user.settings; }

private:
    UserSettings _user;
};

// Reads location into score: the one way a headless command reads a score. The text the
// user would see on failure ("Feil ved innlesing av XML-fil: ..."), "" on success.
QString loadScoreOrError(Score &score, const QString &location);
// As loadScoreOrError, and a score without a sung part fails too.
QString loadSungScore(Score &score, const QString &location);

// The part of score called name: the label it is listed under (distinctPartLabels), else its name,
// voice name, id or abbreviation, in any case; throws std::runtime_error naming location and the
// score's part labels when there is none.
const Part &partNamed(const Score &score, const QString &name, const QString &location);
// The label the part is listed under among the score's parts (its name where that is unique).
QString partLabel(const Score &score, const Part &part);

} // namespace cli
