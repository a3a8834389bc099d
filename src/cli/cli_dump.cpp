#include "cli/command_line.h"

#include "core/model/music_model.h"
#include "core/files/score_loading.h"


#include <cstdio>
#include <stdexcept>
#include <string>

int runDump(const QString &file)
{
    Score score;
    const std::string error = loadScoreNow(score, file).toStdString();
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string text = score.toString().toStdString() + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
}
