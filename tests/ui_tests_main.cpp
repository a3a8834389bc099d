// The program of the Qt Test classes of tests/ui (see ui_test_registry.h).
#include "ui_test_registry.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, uitests::MakeTest> &registry()
{
    static std::map<std::string, uitests::MakeTest> tests;
    return tests;
}

} // namespace

bool uitests::registerTest(const char *name, MakeTest make) { return registry().emplace(name, make).second; }

int main(int argc, char **argv)
{
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        std::fprintf(stderr, "Usage: %s TEST [Qt Test options]. The tests:\n", argv[0]);
        for (const auto &test : registry()) {
            std::fprintf(stderr, "  %s\n", test.first.c_str());
        }
        return 2;
    }
    // The test's name is taken out: Qt Test reads the rest as its own options.
    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    int count = int(args.size());
    args.push_back(nullptr);
    // As QTEST_MAIN does for a widgets test.
    QApplication app(count, args.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const std::unique_ptr<QObject> test = found->second();
    return QTest::qExec(test.get(), count, args.data());
}
