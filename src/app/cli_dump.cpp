#include "command_line.h"

#include <cstdio>

// Not built yet: the command reports that and fails.
int runDump(const QString &)
{
    std::fputs("choir-trainer: this command is not available in this build\n", stderr);
    return 1;
}
