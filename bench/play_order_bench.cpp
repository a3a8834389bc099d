// Working out the order of play of a 2,000-measure score: every 16 measures a
// repeated section with first and second endings, a repeat taken three times,
// and a da capo al fine over the whole. The goal is under 1 ms for the score
// (OrderOfScore: the marks gathered from its four parts and the order made);
// OrderFromMarks times the order alone.
#include "bench_support.h"
#include "core/layout/play_order.h"
#include "core/model/music_model.h"
#include "core/files/score_loading.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int measureCount = 2000;

QString barline(const QString &location, const QString &content)
{
    return QString("      <barline location=\"%1\">%2</barline>\n").arg(location, content);
}

// The generated chorale with repeats, endings and jumps written into every part.
QString repeatedSatbXml()
{
    QString xml = generatedSatbXml(measureCount);
    for (int m = 1; m <= measureCount; ++m) {
        const QString open = QString("    <measure number=\"%1\">\n").arg(m);
        const int inSection = (m - 1) % 16;
        QString left, right;
        if (inSection == 0) {
            left += barline("left", "<repeat direction=\"forward\"/>");
        } else if (inSection == 13) {
            left += barline("left", "<ending number=\"1, 2\" type=\"start\">1, 2.</ending>");
            right += barline("right", "<ending number=\"1, 2\" type=\"stop\"/><repeat direction=\"backward\"/>");
        } else if (inSection == 14) {
            left += barline("left", "<ending number=\"3\" type=\"start\">3.</ending>");
            right += barline("right", "<ending number=\"3\" type=\"stop\"/>");
        } else if (inSection == 6 && (m / 16) % 2 == 0) {
            right += barline("right", "<repeat direction=\"backward\" times=\"3\"/>");
        }
        if (m == 1000) {
            right += "      <direction><direction-type><words>Fine</words></direction-type><sound fine=\"yes\"/></direction>\n";
        }
        if (m == measureCount) {
            right += "      <direction><direction-type><words>D.C. al Fine</words></direction-type>"
                     "<sound dacapo=\"yes\"/></direction>\n";
        }
        if (left.isEmpty() && right.isEmpty()) {
            continue;
        }
        // Every part: the left bar line after the measure's start, the right one before its end.
        for (qsizetype at = xml.indexOf(open); at >= 0; at = xml.indexOf(open, at + 1)) {
            xml.insert(at + open.size(), left);
            const qsizetype end = xml.indexOf("    </measure>\n", at);
            xml.insert(end, right);
        }
    }
    return xml;
}

Score &repeatedScore()
{
    static std::unique_ptr<Score> score = [] {
        auto s = std::make_unique<Score>();
        readScoreText(*s, repeatedSatbXml());
        return s;
    }();
    return *score;
}

void OrderOfScore(benchmark::State &state)
{
    const Score &score = repeatedScore();
    std::size_t steps = 0;
    for (auto _ : state) {
        const PlayOrder order = playOrderOf(score);
        steps = order.steps.size();
        benchmark::DoNotOptimize(order.steps.data());
    }
    state.counters["measures"] = double(score.parts.front()->measures.size());
    state.counters["steps"] = double(steps);
}
BENCHMARK(OrderOfScore)->Unit(benchmark::kMicrosecond);

void MarksOfScore(benchmark::State &state)
{
    const Score &score = repeatedScore();
    for (auto _ : state) {
        const std::vector<RepeatMarks> marks = repeatMarksOf(score);
        benchmark::DoNotOptimize(marks.data());
    }
}
BENCHMARK(MarksOfScore)->Unit(benchmark::kMicrosecond);

void OrderFromMarks(benchmark::State &state)
{
    const std::vector<RepeatMarks> marks = repeatMarksOf(repeatedScore());
    for (auto _ : state) {
        const PlayOrder order = playOrderFrom(marks);
        benchmark::DoNotOptimize(order.steps.data());
    }
}
BENCHMARK(OrderFromMarks)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    const Score &score = repeatedScore();
    if (score.parts.empty() || !score.playOrder.problems.isEmpty() || !score.playOrder.hasRepeats()) {
        std::fprintf(stderr, "play_order_bench: the generated score does not repeat as meant: %s\n",
                     qPrintable(score.playOrder.problems));
        return 1;
    }
    return runBenchmarks(argc, argv);
}
