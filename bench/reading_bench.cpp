// Reading and laying out a score against pugixml's own parse of the same bytes:
// on the largest real score beside the project and on a generated SATB score
// of 2,000 measures. The goal is ReadAndLayout (from the file's bytes, as
// opening a file reads them) at most 2x PugiParse (the Ratio benchmarks time
// both in every iteration and give the quotient). The
// generated score is also split into its steps (Document: encoding and parsing
// the text; ModelOnly: reading and layout from a parsed document; Walk: a bare
// visit of every node through pugixml's functions; DropScore). PugiParse uses
// pugixml's default options; the reader's own parse keeps each element's first
// text in the element, which PugiParseEmbeddedText times. FreshProcessRatio
// times the same two in processes of their own, where every page is new.
#include "bench_support.h"
#include "core/files/file_handling.h"
#include "core/model/music_model.h"
#include "core/reading/music_xml.h"
#include "core/reading/score_reader.h"
#include "core/files/score_loading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QFuture>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

QString sharedScoresDir()
{
    const char *env = std::getenv("CHOIR_TRAINER_SHARED_SCORES");
    for (const QString &candidate : {QString::fromUtf8(env ? env : ""), QStringLiteral("../shared/scores"),
                                     QStringLiteral("../../shared/scores")}) {
        if (!candidate.isEmpty() && QDir(candidate).exists()) {
            return QDir(candidate).absolutePath();
        }
    }
    return {};
}

struct Document {
    QString name;
    QString text;
    QByteArray utf8;
};

// The shared score whose text is longest.
const Document &largestSharedScore()
{
    static const Document doc = [] {
        Document best;
        const QString dir = sharedScoresDir();
        if (dir.isEmpty()) {
            return best;
        }
        for (const QString &f : QDir(dir).entryList({"*.xml", "*.mxl", "*.musicxml"}, QDir::Files, QDir::Name)) {
            QFuture<QString> future = fetchXmlContent(dir + "/" + f);
            QString text;
            try {
                text = future.result();
            } catch (...) {
                continue;
            }
            if (text.size() > best.text.size()) {
                best = {f, text, text.toUtf8()};
            }
        }
        return best;
    }();
    return doc;
}

// A four-part chorale-like score: quarters and beamed eighths, a slur now and
// then, a lyric under every soprano note, dynamics every eight measures.
const Document &generatedSatb()
{
    static const Document doc = [] {
        const QString xml = generatedSatbXml(2000);
        return Document{QStringLiteral("generated SATB, 2000 measures"), xml, xml.toUtf8()};
    }();
    return doc;
}

// One parse into a new document; dropping the document is not timed.
void pugiParse(benchmark::State &state, const Document &doc, unsigned options = pugi::parse_default)
{
    if (doc.utf8.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    for (auto _ : state) {
        auto d = std::make_unique<pugi::xml_document>();
        benchmark::DoNotOptimize(d->load_buffer(doc.utf8.constData(), static_cast<size_t>(doc.utf8.size()),
                                                options, pugi::encoding_utf8));
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * doc.utf8.size());
    state.SetLabel(doc.name.toStdString());
}

// A new score from the file's bytes: what opening a local file and --info do
// once the file is read (the copy of the bytes stands for that read, as
// pugixml's own parse copies them too).
std::unique_ptr<Score> scoreOfBytes(const Document &doc)
{
    QByteArray bytes(doc.utf8.constData(), doc.utf8.size());
    return scoreFromUtf8(std::move(bytes));
}

// Reading and layout of the bytes into a new score; dropping the score is not timed.
void readAndLayout(benchmark::State &state, const Document &doc)
{
    if (doc.utf8.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    size_t parts = 0;
    for (auto _ : state) {
        auto score = scoreOfBytes(doc);
        benchmark::DoNotOptimize(score->width);
        state.PauseTiming();
        parts = score->parts.size();
        score.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * doc.utf8.size());
    state.SetLabel(doc.name.toStdString() + ", " + std::to_string(parts) + " parts");
}

// Reading the next score into the program's one score, which first drops the
// previous one (what opening another score costs).
void reload(benchmark::State &state, const Document &doc)
{
    if (doc.text.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    Score score;
    for (auto _ : state) {
        readScoreText(score, doc.text);
        benchmark::DoNotOptimize(score.width);
    }
    state.SetBytesProcessed(state.iterations() * doc.utf8.size());
    state.SetLabel(doc.name.toStdString());
}

// The same reading and layout from a document parsed beforehand: what the
// model itself costs beyond the XML parse and the text's encoding.
void modelOnly(benchmark::State &state, const Document &doc)
{
    if (doc.utf8.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    for (auto _ : state) {
        // The reader takes each voice out of the document once it is read: a new parse each time.
        state.PauseTiming();
        pugi::xml_document parsed;
        parsed.load_buffer(doc.utf8.constData(), static_cast<size_t>(doc.utf8.size()), pugi::parse_default,
                           pugi::encoding_utf8);
        state.ResumeTiming();
        auto score = std::make_unique<Score>();
        score->init();
        ScoreReader(*score).read(parsed.document_element());
        benchmark::DoNotOptimize(score->width);
        state.PauseTiming();
        score.reset();
        state.ResumeTiming();
    }
    state.SetLabel(doc.name.toStdString());
}

// Encoding the text and parsing it into the score's own document (the first
// step of every load).
void documentOnly(benchmark::State &state, const Document &doc)
{
    if (doc.text.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    for (auto _ : state) {
        auto xml = std::make_unique<MusicXml>(doc.text);
        benchmark::DoNotOptimize(xml->hasRoot());
        state.PauseTiming();
        xml.reset();
        state.ResumeTiming();
    }
    state.SetLabel(doc.name.toStdString());
}

// Visits every node of a parsed document once (name, type, value) in
// document order; Tree gives the steps between nodes and what a node weighs.
template <typename Tree>
void walkTree(benchmark::State &state, const Document &doc)
{
    pugi::xml_document parsed;
    parsed.load_buffer(doc.utf8.constData(), static_cast<size_t>(doc.utf8.size()), pugi::parse_default,
                       pugi::encoding_utf8);
    for (auto _ : state) {
        size_t sum = 0;
        auto n = Tree::first(parsed);
        while (n) {
            sum += Tree::weight(n);
            if (const auto child = Tree::firstChild(n)) {
                n = child;
                continue;
            }
            while (n && !Tree::next(n)) {
                n = Tree::parent(n);
            }
            if (n) {
                n = Tree::next(n);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(doc.name.toStdString());
}

// Through pugixml's exported functions.
struct ThroughFunctions {
    static pugi::xml_node first(const pugi::xml_document &d) { return d.first_child(); }
    static size_t weight(pugi::xml_node n)
    {
        return static_cast<size_t>(n.type()) + static_cast<unsigned char>(n.name()[0])
               + static_cast<unsigned char>(n.value()[0]);
    }
    static pugi::xml_node firstChild(pugi::xml_node n) { return n.first_child(); }
    static pugi::xml_node next(pugi::xml_node n) { return n.next_sibling(); }
    static pugi::xml_node parent(pugi::xml_node n) { return n.parent(); }
};

// The bare visit through pugixml's functions: the least any reading costs.
void walkOnly(benchmark::State &state, const Document &doc)
{
    if (doc.utf8.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    walkTree<ThroughFunctions>(state, doc);
}

// Dropping a read score (what the next load pays first).
void dropScore(benchmark::State &state, const Document &doc)
{
    if (doc.text.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto score = std::make_unique<Score>();
        readScoreText(*score, doc.text);
        state.ResumeTiming();
        score.reset();
    }
    state.SetLabel(doc.name.toStdString());
}

// Both in each iteration, one after the other, so that a machine whose speed
// changes while the benchmark runs (shared cores) affects both alike: the
// counter "ratio" is the median over the iterations of our time / pugixml's.
void ratioToParse(benchmark::State &state, const Document &doc)
{
    if (doc.text.isEmpty()) {
        state.SkipWithError("no score");
        return;
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto d = std::make_unique<pugi::xml_document>();
        benchmark::DoNotOptimize(d->load_buffer(doc.utf8.constData(), static_cast<size_t>(doc.utf8.size()),
                                                pugi::parse_default, pugi::encoding_utf8));
        const auto t1 = std::chrono::steady_clock::now();
        auto score = scoreOfBytes(doc);
        benchmark::DoNotOptimize(score->width);
        const auto t2 = std::chrono::steady_clock::now();
        state.PauseTiming();
        ratios.push_back(std::chrono::duration<double>(t2 - t1).count() / std::chrono::duration<double>(t1 - t0).count());
        d.reset();
        score.reset();
        state.ResumeTiming();
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.SetLabel(doc.name.toStdString());
}

// ---------------------------------------------------------------- in a process of its own

// What one step costs in a process of its own, as opening a file with the program is: every
// page the step touches is new to the process, which on the virtual machines we measure on
// costs more than the work done in it. The bench runs itself as `reading_bench --fresh pugi|load
// FILE`: the child reads the file, then times pugixml's own parse of the bytes (a copy, as
// load_buffer makes) or the program's whole load of them (hash, parse, reading, layout, order
// of play: scoreFromUtf8) and prints the milliseconds.
int freshStep(const char *step, const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QByteArray bytes = file.readAll();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::strcmp(step, "pugi") == 0) {
        pugi::xml_document d;
        if (!d.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default,
                           pugi::encoding_utf8)) {
            return 1;
        }
    } else {
        benchmark::DoNotOptimize(scoreFromUtf8(std::move(bytes))->width);
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    return 0;
}

// The milliseconds a child reports for step, or a negative value when it fails.
double freshMilliseconds(const char *self, const char *step, const QString &path)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--fresh"), QString::fromLatin1(step), path});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        return -1;
    }
    bool ok = false;
    const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

const char *selfPath = nullptr;

// Each iteration runs one child of each kind; "ratio" is the median of load / parse.
void BM_FreshProcessRatio_GeneratedSatb(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath("generated.musicxml");
    if (!QFileInfo::exists(path)) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(generatedSatb().utf8) != generatedSatb().utf8.size()) {
            state.SkipWithError("the score could not be written");
            return;
        }
    }
    std::vector<double> parse, load, ratios;
    for (auto _ : state) {
        parse.push_back(freshMilliseconds(selfPath, "pugi", path));
        load.push_back(freshMilliseconds(selfPath, "load", path));
        if (parse.back() <= 0 || load.back() <= 0) {
            state.SkipWithError("a child failed");
            return;
        }
        ratios.push_back(load.back() / parse.back());
    }
    for (auto *v : {&parse, &load, &ratios}) {
        std::sort(v->begin(), v->end());
    }
    state.counters["pugi_ms"] = parse[parse.size() / 2];
    state.counters["load_ms"] = load[load.size() / 2];
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.SetLabel(generatedSatb().name.toStdString());
}

void BM_Ratio_LargestShared(benchmark::State &s) { ratioToParse(s, largestSharedScore()); }
void BM_Ratio_GeneratedSatb(benchmark::State &s) { ratioToParse(s, generatedSatb()); }

void BM_PugiParse_LargestShared(benchmark::State &s) { pugiParse(s, largestSharedScore()); }
void BM_ReadAndLayout_LargestShared(benchmark::State &s) { readAndLayout(s, largestSharedScore()); }
void BM_PugiParse_GeneratedSatb(benchmark::State &s) { pugiParse(s, generatedSatb()); }
void BM_PugiParseEmbeddedText_GeneratedSatb(benchmark::State &s)
{
    pugiParse(s, generatedSatb(), pugi::parse_default | pugi::parse_embed_pcdata);
}
void BM_ReadAndLayout_GeneratedSatb(benchmark::State &s) { readAndLayout(s, generatedSatb()); }
void BM_Reload_LargestShared(benchmark::State &s) { reload(s, largestSharedScore()); }
void BM_Reload_GeneratedSatb(benchmark::State &s) { reload(s, generatedSatb()); }

void BM_ModelOnly_GeneratedSatb(benchmark::State &s) { modelOnly(s, generatedSatb()); }
void BM_DropScore_GeneratedSatb(benchmark::State &s) { dropScore(s, generatedSatb()); }
void BM_Document_GeneratedSatb(benchmark::State &s) { documentOnly(s, generatedSatb()); }
void BM_Walk_GeneratedSatb(benchmark::State &s) { walkOnly(s, generatedSatb()); }

// A warm-up first: on the virtual machines we measure on, the first rounds of
// a fresh process are at times many times slower for both sides (page faults
// on the heap's new memory), and the quotient would then say little.
BENCHMARK(BM_Ratio_LargestShared)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_Ratio_GeneratedSatb)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_PugiParse_LargestShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndLayout_LargestShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParse_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParseEmbeddedText_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndLayout_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload_LargestShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelOnly_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropScore_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Document_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_GeneratedSatb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshProcessRatio_GeneratedSatb)->Unit(benchmark::kSecond)->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--fresh") == 0) {
        QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
        return freshStep(argv[2], argv[3]);
    }
    selfPath = argv[0];
    QCoreApplication app(argc, argv);
    // Keep freed memory in the process: on this kind of virtual machine a page
    // fault costs more than parsing the page, and whether glibc happens to hand
    // the top of the heap back between two runs would decide the figures.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // The program's debug lines go to the console as they do in use; silence them
    // here only so the figures are readable (logLine still formats every line).
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return runBenchmarks(argc, argv);
}
