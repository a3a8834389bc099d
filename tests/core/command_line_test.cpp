// The program's command line contract: help and version answer and exit 0,
// an unknown option is refused.
#include "test_support.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int code;
    QString out;
    QString err;
};

Outcome run(const QStringList &args)
{
    QProcess p;
    p.start(testsupport::programPath(), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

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
