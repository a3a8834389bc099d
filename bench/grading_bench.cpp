// Pitch tracking and grading: the share of one core that following a singer
// takes (audio seconds per CPU second), and grading a whole 50 s take.
#include "bench_support.h"
#include "../tests/core/sung_take.h"
#include "core/audio/singing/grading.h"
#include "core/audio/singing/pitch_tracker.h"
#include "core/model/music_model.h"
#include "core/files/score_loading.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// The alto of the bundled hymn, sung by the synthetic voice and repeated to 50 s.
struct Take {
    Score score;
    std::vector<WrittenNote> notes;
    std::vector<float> samples;
};

Take &take()
{
    static Take t;
    if (t.notes.empty()) {
        loadScoreNow(t.score, ":/assets/scores/joyful-joyful.musicxml");
        for (const auto &p : t.score.parts) {
            if (p->instrument == Instrument::alt) {
                t.notes = writtenNotes(*p);
            }
        }
        t.samples = sungtake::voice(t.notes);
        t.samples.resize(size_t(50 * sungtake::rate), 0.0f);
    }
    return t;
}

// One stream as the live view follows it: hops of 10 ms.
void BM_TrackPitchLive(benchmark::State &state)
{
    Take &t = take();
    PitchTracker tracker(sungtake::rate);
    std::vector<PitchEstimate> out;
    size_t at = 0;
    const int hop = tracker.hop();
    for (auto _ : state) {
        out.clear();
        if (at + size_t(hop) > t.samples.size()) {
            at = 0;
        }
        tracker.process(t.samples.data() + at, hop, out);
        at += size_t(hop);
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration follows 10 ms of sound: its time over 10 ms is the share of one core.
    state.SetLabel("each iteration is 10 ms of sound");
}
BENCHMARK(BM_TrackPitchLive)->Unit(benchmark::kMicrosecond);

// What --grade does after reading the file: track the whole take and grade it.
void BM_GradeTake50s(benchmark::State &state)
{
    Take &t = take();
    for (auto _ : state) {
        const Grading g = gradeTake(t.notes, trackPitch(t.samples, sungtake::rate));
        benchmark::DoNotOptimize(g.summary.inTune);
    }
}
BENCHMARK(BM_GradeTake50s)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
