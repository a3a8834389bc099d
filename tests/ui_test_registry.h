#pragma once
// The Qt Test classes of tests/ui make one program, ui_tests: each file names
// its class with UI_TEST_MAIN, and `ui_tests NAME [Qt Test options]` runs that
// class in a process of its own, as a program of its own per file would.
#include <QObject>

#include <memory>

namespace uitests {

using MakeTest = std::unique_ptr<QObject> (*)();
// Registers the class a file tests under the file's name; true.
bool registerTest(const char *name, MakeTest make);

} // namespace uitests

#define UI_TEST_MAIN(TestObject, name)                                                                       \
    namespace {                                                                                               \
    [[maybe_unused]] const bool registered##TestObject =                                                      \
        uitests::registerTest(name, [] { return std::unique_ptr<QObject>(std::make_unique<TestObject>()); }); \
    }
