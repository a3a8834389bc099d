// The settings page as a user feels it:
//  - from the click on the gear icon to the page's first painted frame;
//  - from choosing another language to the page drawn anew in it.
//
// Run from the build folder: ./settings_bench
// Under a real display: xvfb-run -a env QT_QPA_PLATFORM=xcb ./settings_bench
#include "bench_support.h"
#include "app/my_home_page.h"
#include "core/render/material_icons.h"
#include "ui/pages/settings_page.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// A click at the centre of the widget, through its window as the window system delivers it.
void click(QWidget *widget)
{
    QWidget *top = widget->window();
    const QPointF at = widget->mapTo(top, widget->rect().center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, at, top->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(top->windowHandle(), &event);
    }
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void report(benchmark::State &state, const std::vector<double> &times)
{
    state.counters["first_ms"] = times.empty() ? 0 : times.front();
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p90_ms"] = percentile(times, 0.9);
    state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

// A shown home page in a fresh home, its settings read and its samples loaded.
struct Window {
    QTemporaryDir home;
    std::unique_ptr<MyHomePage> page;

    Window()
    {
        if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) {
            qputenv("SDL_AUDIODRIVER", "dummy");
        }
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        qputenv("HOME", home.path().toUtf8());
        page = std::make_unique<MyHomePage>();
        page->resize(1000, 700);
        page->show();
        QElapsedTimer waited;
        waited.start();
        while ((page->isLoading || !page->menuLine()) && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        spin(300);
    }

    QToolButton *icon(const QString &key) const { return page->findChild<QToolButton *>("menu:" + key); }
};

// Choosing the gear icon on a shown home page until the settings page has painted its first frame.
void BM_SwitchToSettingsPageFirstFrame(benchmark::State &state)
{
    Window window;
    QToolButton *gear = window.icon("Oppsett");
    QToolButton *home = window.icon("Tarvel");
    if (!gear || !home) {
        state.SkipWithError("no gear icon on the menu line");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        click(home);
        spin(60);
        QEventLoop painted;
        QMetaObject::Connection made = QObject::connect(window.page.get(), &MyHomePage::contentPageChanged, &painted, [&] {
            if (auto *page = qobject_cast<SettingsPage *>(window.page->contentPage())) {
                QObject::connect(page, &SettingsPage::firstPainted, &painted, &QEventLoop::quit);
            }
        });
        QTimer::singleShot(5000, &painted, &QEventLoop::quit);
        state.ResumeTiming();
        const std::int64_t t0 = nowNs();
        click(gear);
        painted.exec();
        const double ms = double(nowNs() - t0) / 1e6;
        state.PauseTiming();
        QObject::disconnect(made);
        if (!qobject_cast<SettingsPage *>(window.page->contentPage())) {
            state.SkipWithError("the settings page did not open");
            return;
        }
        times.push_back(ms);
        state.ResumeTiming();
    }
    report(state, times);
}
BENCHMARK(BM_SwitchToSettingsPageFirstFrame)->Iterations(40)->Unit(benchmark::kMillisecond);

// The settings page opened by its menu icon; nullptr when it did not open.
SettingsPage *openSettings(Window &window)
{
    click(window.icon("Oppsett"));
    spin(200);
    return qobject_cast<SettingsPage *>(window.page->contentPage());
}

// Choosing the next language in the chooser until the page shows its heading in it, painted.
void BM_ChooseLanguageUntilRedrawn(benchmark::State &state)
{
    Window window;
    SettingsPage *page = openSettings(window);
    if (!page) {
        state.SkipWithError("the settings page did not open");
        return;
    }
    std::vector<double> times;
    int next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = languages()[std::size_t(next)].first;
        Dictionary dict;
        dict.setDictionary(name);
        QEventLoop redrawn;
        QMetaObject::Connection done = QObject::connect(page, &SettingsPage::redrawn, &redrawn, [&] {
            // The frame that shows the new heading.
            QTimer::singleShot(0, &redrawn, [&] {
                page->repaint();
                redrawn.quit();
            });
        });
        QTimer::singleShot(5000, &redrawn, &QEventLoop::quit);
        QComboBox *chooser = page->languageChooser();
        state.ResumeTiming();
        const std::int64_t t0 = nowNs();
        chooser->setCurrentIndex(next);
        emit chooser->activated(next);
        redrawn.exec();
        const double ms = double(nowNs() - t0) / 1e6;
        state.PauseTiming();
        QObject::disconnect(done);
        if (page->heading()->text() != dict.settingsPageHeading()) {
            state.SkipWithError("the page was not drawn in the new language");
            return;
        }
        times.push_back(ms);
        next = (next + 1) % int(languages().size());
        spin(20);
        state.ResumeTiming();
    }
    report(state, times);
}
BENCHMARK(BM_ChooseLanguageUntilRedrawn)->Iterations(40)->Unit(benchmark::kMillisecond);

// One step of a level slider, as a drag moves it, until the settings are written.
void BM_LevelStepStored(benchmark::State &state)
{
    Window window;
    SettingsPage *page = openSettings(window);
    if (!page) {
        state.SkipWithError("the settings page did not open");
        return;
    }
    QSlider *slider = page->levelSlider(1);
    std::vector<double> times;
    for (auto _ : state) {
        const int next = slider->value() >= 100 ? 0 : slider->value() + 1;
        const std::int64_t t0 = nowNs();
        slider->setValue(next);
        // The save runs on the next turn of the event loop.
        QFuture<void> saved = window.page->userSettings.saveSettings();
        while (!saved.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        times.push_back(double(nowNs() - t0) / 1e6);
    }
    report(state, times);
}
BENCHMARK(BM_LevelStepStored)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    registerBundledFonts(); // as the program does: the icons in their font
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return runBenchmarks(argc, argv);
}
