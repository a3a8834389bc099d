// The MusicXML text page with a large score (four parts of 400 measures, about
// 100 000 lines once pretty-printed):
//  - opening the page until the text and the side panel are shown;
//  - a key typed into the text (the field keeps its text for saving);
//  - a measure chosen until the text has scrolled to it.
//
// Run from the build folder: ./xmleditor_bench
#include "bench_support.h"
#include "core/files/future_wait.h"
#include "ui/pages/xmleditor_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Writes a generated 400-measure score into a temporary home and loads user settings from that
// home. The last file location then points at the score, so every page opened reads it.
struct LargeScore {
    QTemporaryDir home;
    QString path;
    std::unique_ptr<UserSettings> settings;

    LargeScore()
    {
        // Redirected before the settings are loaded, so runs neither read nor change the user's
        // own settings.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        qputenv("HOME", home.path().toUtf8());
        path = home.filePath("large.xml");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(generatedSatbXml(400).toUtf8());
        }
        settings = std::make_unique<UserSettings>();
        waitOnEventLoop(settings->loadUserSettings());
        // Set after loading, so the loaded values cannot overwrite it.
        settings->musicStoreSettings->lastFileLocation = path;
    }

    // Returns once the page's load has finished and one more turn of events has run for its first
    // paints. The caller owns the page.
    std::unique_ptr<XmlEditorPage> openPage() const
    {
        auto page = std::make_unique<XmlEditorPage>(960, 614, *settings);
        page->show();
        waitOnEventLoop(page->loaded());
        QCoreApplication::processEvents();
        return page;
    }
};

void BM_OpenXmlPage(benchmark::State &state)
{
    LargeScore score;
    int lines = 0;
    // The timed part is the construction, the load and that extra turn. The teardown below runs
    // with timing paused, so deferred deletions are not counted.
    for (auto _ : state) {
        auto page = score.openPage();
        lines = page->editor()->blockCount();
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_OpenXmlPage)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TypeAKey(benchmark::State &state)
{
    LargeScore score;
    auto page = score.openPage();
    QPlainTextEdit *editor = page->editor();
    editor->setFocus();
    // Key events are sent straight to the editor and handled at once. The 50 iterations add 50
    // characters to the same text.
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(editor, &press);
        QCoreApplication::sendEvent(editor, &release);
    }
    // The field's text length after all the typing. It shows whether the field holds the typed
    // text.
    state.counters["chars"] = double(page->xmlField.text().size());
}
BENCHMARK(BM_TypeAKey)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_ChooseMeasure(benchmark::State &state)
{
    LargeScore score;
    auto page = score.openPage();
    int measure = 0;
    for (auto _ : state) {
        // Steps of 97 modulo 400 jump across the score: 97, 194, 291, 388, then 85. The measure is
        // chosen as the step plus 1, so the chosen numbers are 98, 195, 292, 389, then 86.
        measure = (measure + 97) % 400;
        QEventLoop arrived;
        QObject::connect(&page->xmlField, &ScrollableInputField::scrolled, &arrived, &QEventLoop::quit);
        // Caps the wait if scrolled never fires. Such an iteration then counts about 5 s.
        QTimer::singleShot(5000, &arrived, &QEventLoop::quit);
        page->choosePart(QStringLiteral("P4"));
        page->chooseMeasure(QString::number(measure + 1));
        arrived.exec();
    }
}
BENCHMARK(BM_ChooseMeasure)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Falls back to offscreen only when no platform is set, so an explicit choice still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return runBenchmarks(argc, argv);
}
