/*
 * Loads the score file named by the first argument and prints its text form on standard output;
 * exit code 2 means no file was given, 1 means loading failed.
 */
#include "cli/command_line.h"

#include "cli/cli_preamble.h"
#include "core/model/music_model.h"
#include "core/files/score_loading.h"

#include <cstdio>
#include <stdexcept>
#include <string>

int runDump(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fputs(usageText().c_str(), stderr);
        return 2;
    }
    Score score;
    // An empty error text means the load succeeded; any arguments after the first are ignored.
    const std::string error = cli::loadScoreOrError(score, args.first()).toStdString();
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // A newline is appended because fputs adds none.
    const std::string text = score.toString().toStdString() + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
}
