// The music store's speed, offscreen, on the real page:
// - opening the store on the program's folder with 200 scores in the chosen
//   sub-folder, until the list shows them all (goal: under 300 ms);
// - switching sub-folders of a web folder served on 127.0.0.1 by Python's
//   http.server, from the click until the list shows (goal: under 100 ms);
// - the longest gap between two turns of the event loop while a source is read
//   and listed, web and local (goal: never more than 16 ms).
// - the same gap while a very large web folder is read: 20,000 sub-folders named
//   in info.json, 50,000 on a directory page, and a sub-folder page of 50,000
//   scores (goal: never more than 50 ms).
// Each iteration makes a fresh page; the times are wall-clock. On a machine
// busy with other work the wall-clock gaps include the time other processes
// held the processor; longest_gap_cpu_ms is this thread's own work in one turn,
// and running under `chrt -f 5` keeps others from preempting it.
#include "bench_support.h"
#include "../tests/folder_server.h"
#include "core/files/future_wait.h"
#include "core/settings/settings.h"
#include "ui/kit/dropdown_and_pictures.h"
#include "ui/pages/musicstore_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

const int scoreCount = 200;

QByteArray smallScore()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\"><part-list>"
           "<score-part id=\"P1\"><part-name>Soprano</part-name></score-part></part-list><part id=\"P1\">"
           "<measure number=\"1\"><note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration>"
           "</note></measure></part></score-partwise>\n";
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
    }
}

// A home of its own: the program folder, the preferences and a web folder,
// all with 200 scores in the first sub-folder and 20 in the second.
struct StoreWorld {
    QTemporaryDir dir;
    std::unique_ptr<FolderServer> server;

    StoreWorld()
    {
        const QString home = dir.path() + "/home";
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
        const QString tarvel = home + "/Documents/tarvel";
        const QString web = dir.path() + "/web/common";
        writeFile(web + "/info.json", R"({"folders": ["konsert", "oppvarming"], "contentnames": ["Konsert", "Oppvarming"]})");
        for (int i = 0; i < scoreCount; ++i) {
            const QString name = QStringLiteral("Score %1.xml").arg(i, 3, 10, QLatin1Char('0'));
            writeFile(tarvel + "/konsert/" + name, smallScore());
            writeFile(web + "/konsert/" + name, smallScore());
            if (i < 20) {
                writeFile(tarvel + "/oppvarming/" + name, smallScore());
                writeFile(web + "/oppvarming/" + name, smallScore());
            }
        }
        writeLargeFolders(dir.path() + "/web");
        server = std::make_unique<FolderServer>(dir.path() + "/web");
        qputenv("CHOIR_TRAINER_MAKER_URL", server->url().toUtf8());
    }

    // Three group folders ("Stor 0" to "Stor 2"): 20,000 sub-folders in info.json; 50,000 on a
    // directory page; one sub-folder whose page links 50,000 scores.
    static void writeLargeFolders(const QString &web)
    {
        QByteArray json = R"({"folders": [)";
        QByteArray names = R"("contentnames": [)";
        for (int i = 0; i < 20000; ++i) {
            const QByteArray sep = i ? "," : "";
            json += sep + "\"f" + QByteArray::number(i) + "\"";
            names += sep + "\"Folder " + QByteArray::number(i) + "\"";
        }
        writeFile(web + "/stor0/info.json", json + "], " + names + "]}");
        writeFile(web + "/stor0/f0/Score.xml", smallScore());
        QByteArray page = "<html><body>";
        for (int i = 0; i < 50000; ++i) {
            page += "<a href=\"f" + QByteArray::number(i) + "/\">f" + QByteArray::number(i) + "/</a>\n";
        }
        writeFile(web + "/stor1/index.html", page + "</body></html>");
        writeFile(web + "/stor1/f0/Score.xml", smallScore());
        writeFile(web + "/stor2/info.json", R"({"folders": ["many"], "contentnames": ["Many"]})");
        QByteArray scores = "<html><body>";
        for (int i = 0; i < 50000; ++i) {
            scores += "<a href=\"s" + QByteArray::number(i) + ".xml\">s" + QByteArray::number(i) + ".xml</a>\n";
        }
        writeFile(web + "/stor2/many/index.html", scores + "</body></html>");
    }

    // The group "Stor <n>" with its web folder as the first source, its first sub-folder chosen.
    void chooseLarge(int n)
    {
        QSettings store(preferencesStorePath(), QSettings::IniFormat);
        store.setValue("User", QStringLiteral("{\"groupName\":\"Stor %1\"}").arg(n));
        store.setValue("MusicStore", QStringLiteral("{\"selectedSourceIndex\":\"1\",\"selectedSubFolderIndex\":\"0\"}"));
    }

    // Stores the chosen positions as a page would; 0 Tarvel (web), 1 the program's folder.
    void choose(int source, int subFolder)
    {
        QSettings store(preferencesStorePath(), QSettings::IniFormat);
        store.setValue("User", "{\"groupName\":\"\"}");
        store.setValue("MusicStore", QStringLiteral("{\"selectedSourceIndex\":\"%1\",\"selectedSubFolderIndex\":\"%2\"}")
                                         .arg(source)
                                         .arg(subFolder));
    }
};

std::unique_ptr<StoreWorld> theWorld;

// The CPU time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

StoreWorld &world()
{
    if (!theWorld) {
        theWorld = std::make_unique<StoreWorld>();
    }
    return *theWorld;
}

std::unique_ptr<UserSettings> loadedSettings()
{
    auto settings = std::make_unique<UserSettings>();
    waitOnEventLoop(settings->loadUserSettings(), 10000);
    return settings;
}

// Runs the event loop until the page shows a list (or a message); false after 10 s.
bool waitForItems(MusicStorePage &page)
{
    QEventLoop loop;
    QObject::connect(&page, &MusicStorePage::itemsShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (page.isFetching || page.listIsWaiting()) {
        loop.exec();
    }
    return !page.isFetching && !page.listIsWaiting();
}

std::unique_ptr<MusicStorePage> newPage(UserSettings &settings)
{
    auto page = std::make_unique<MusicStorePage>(960, 614, settings,
                                                 [](const QString &, bool) { return QtFuture::makeReadyFuture(QString()); });
    return page;
}

void BM_OpenStoreOnLocalSource(benchmark::State &state)
{
    StoreWorld &w = world();
    w.choose(1, 0);
    auto settings = loadedSettings();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto page = newPage(*settings);
        page->show();
        if (!waitForItems(*page) || page->shownItems().size() != scoreCount) {
            state.SkipWithError("the 200 scores were not listed");
            return;
        }
        QCoreApplication::processEvents(); // the first paint of the list
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["scores"] = scoreCount;
}
BENCHMARK(BM_OpenStoreOnLocalSource)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(3);

void BM_SwitchWebSubFolder(benchmark::State &state)
{
    StoreWorld &w = world();
    if (!w.server->ok()) {
        state.SkipWithError(qPrintable("no web server: " + w.server->error));
        return;
    }
    w.choose(0, 0);
    auto settings = loadedSettings();
    auto page = newPage(*settings);
    page->show();
    if (!waitForItems(*page)) {
        state.SkipWithError("the web folder was not read");
        return;
    }
    int next = 1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        page->subFolderRow()->select(next);
        if (!waitForItems(*page)) {
            state.SkipWithError("the sub-folder was not listed");
            return;
        }
        QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["scores_" + std::to_string(next)] = double(page->shownItems().size());
        next = 1 - next;
    }
}
BENCHMARK(BM_SwitchWebSubFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(3);

// The longest time the event loop was held while the page read a source
// (arg 0: the web folder, arg 1: the program's folder) and listed its 200 scores:
// in wall-clock time, and in the CPU time of this thread between two turns
// (the work of one turn, whatever else the machine is doing meanwhile).
void BM_LongestEventLoopGapWhileReading(benchmark::State &state)
{
    StoreWorld &w = world();
    const int source = int(state.range(0));
    w.choose(source == 0 ? 2 : 0, 0); // start elsewhere, then choose the source measured
    auto settings = loadedSettings();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        auto page = newPage(*settings);
        page->show();
        waitForItems(*page);
        QCoreApplication::processEvents();
        QElapsedTimer sinceTick;
        double gap = 0;
        double lastCpu = threadCpuMs();
        double cpuGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
            const double cpu = threadCpuMs();
            cpuGap = std::max(cpuGap, cpu - lastCpu);
            lastCpu = cpu;
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        lastCpu = threadCpuMs();
        ticker.start();
        // Chosen from the event loop, as a click would be.
        QTimer::singleShot(0, page.get(), [&] { page->sourceRow()->select(source == 0 ? 0 : 1); });
        QEventLoop settle;
        QTimer::singleShot(0, &settle, [&] {
            waitForItems(*page);
            // One more turn for the paint that follows.
            QTimer::singleShot(0, &settle, &QEventLoop::quit);
        });
        settle.exec();
        ticker.stop();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (page->shownItems().size() != scoreCount) {
            state.SkipWithError("the 200 scores were not listed");
            return;
        }
        longest = std::max(longest, gap);
        longestCpu = std::max(longestCpu, cpuGap);
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["longest_gap_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_LongestEventLoopGapWhileReading)
    ->ArgName("local")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3);

// The longest time the event loop was held while a very large web folder was read and its first
// sub-folder listed (arg 0: 20,000 sub-folders in info.json, 1: 50,000 on a directory page, 2: a
// sub-folder of 50,000 scores).
void BM_LongestEventLoopGapLargeSource(benchmark::State &state)
{
    StoreWorld &w = world();
    const int kind = int(state.range(0));
    w.chooseLarge(kind);
    auto settings = loadedSettings();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        auto page = newPage(*settings);
        page->show();
        waitForItems(*page); // starts on the second source, Tarvel
        QCoreApplication::processEvents();
        QElapsedTimer sinceTick;
        double gap = 0;
        double lastCpu = threadCpuMs();
        double cpuGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
            const double cpu = threadCpuMs();
            cpuGap = std::max(cpuGap, cpu - lastCpu);
            lastCpu = cpu;
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        QTimer::singleShot(0, page.get(), [&] { page->sourceRow()->select(0); });
        QEventLoop settle;
        QTimer::singleShot(0, &settle, [&] {
            waitForItems(*page);
            QTimer::singleShot(50, &settle, &QEventLoop::quit); // the paints and the first pictures
        });
        settle.exec();
        ticker.stop();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        const int folders = page->subFolderRow()->dropDown() ? page->subFolderRow()->dropDown()->count() : 0;
        const int expected[] = {20000, 50000, 1};
        if (folders != expected[kind] || (kind == 2 ? page->shownItems().size() != 50000 : page->shownItems().size() != 1)) {
            state.SkipWithError("the large folder was not read whole");
            return;
        }
        longest = std::max(longest, gap);
        longestCpu = std::max(longestCpu, cpuGap);
        state.counters["pictures_requested"] = page->subFolderRow()->picturesRequested();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["longest_gap_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_LongestEventLoopGapLargeSource)
    ->ArgName("kind")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    const int status = runBenchmarks(argc, argv);
    theWorld.reset(); // the server stops while the application is still there
    return status;
}
