// The program's command line contract: help and version answer and exit 0,
// an unknown option is refused.
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using Outcome = testsupport::ProgramRun;

Outcome run(const QStringList &args) { return testsupport::runProgram(args); }

TEST(CommandLine, HelpVersionAndUnknownOption)
{
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--render-wav"));
    EXPECT_TRUE(help.out.contains("--info"));

    const Outcome version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith("choir-trainer "));

    const Outcome bad = run({"--no-such-option"});
    EXPECT_NE(bad.code, 0);
    EXPECT_TRUE(bad.err.contains("unknown option"));
}

} // namespace
