#include "core/audio/export/practice_tracks.h"

#include "core/audio/engine/soundplayer.h"
#include "core/model/music_model.h"

#include <QDir>
#include <QThread>
#include <deque>
#include <future>
#include <memory>
#include <stdexcept>

namespace {

// Frames handed to the encoder at a time.
constexpr std::int64_t encodeBlockFrames = 8192;
// Beyond this many values (five minutes of stereo) a track is encoded before the next is mixed.
constexpr std::size_t longTrackValues = std::size_t(5) * 60 * 44100 * 2;

bool isSung(const Part &part) { return part.instrument != Instrument::instrumental; }

QString partLabel(const Part &part, int position)
{
    const QString name = part.partName.simplified();
    return name.isEmpty() ? QStringLiteral("Stemme %1").arg(position + 1) : name;
}

} // namespace

std::vector<PracticeTrackPlan> planPracticeTracks(const Score &score, const PracticeTrackOptions &options)
{
    std::vector<PracticeTrackPlan> plans;
    std::vector<int> sung;
    for (std::size_t i = 0; i < score.parts.size(); ++i) {
        if (score.parts[i] && isSung(*score.parts[i])) {
            sung.push_back(int(i));
        }
    }
    if (sung.empty()) {
        return plans;
    }
    // Levels are indexed by partIndex, as the chord building looks them up.
    int size = 0;
    for (int i : sung) {
        size = std::max(size, score.parts[std::size_t(i)]->partIndex + 1);
    }
    const double others = std::clamp(options.othersPercent, 0.0, 100.0) / 100.0;
    const QString title = score.title.simplified().isEmpty() ? QStringLiteral("score") : score.title.simplified();
    const auto add = [&](const QString &name, std::vector<double> levels) {
        const QString file = safeTrackName(title + " - " + name) + "." + trackSuffix(options.format);
        plans.push_back({name, file, std::move(levels)});
    };
    for (std::size_t k = 0; k < sung.size(); ++k) {
        const Part &part = *score.parts[std::size_t(sung[k])];
        std::vector<double> levels(std::size_t(size), others);
        levels[std::size_t(part.partIndex)] = 1.0;
        add(partLabel(part, int(k)), std::move(levels));
    }
    add(QStringLiteral("Alle stemmer"), std::vector<double>(std::size_t(size), 1.0));
    if (options.minus) {
        for (std::size_t k = 0; k < sung.size(); ++k) {
            const Part &part = *score.parts[std::size_t(sung[k])];
            std::vector<double> levels(std::size_t(size), 1.0);
            levels[std::size_t(part.partIndex)] = 0.0;
            add(QStringLiteral("Uten ") + partLabel(part, int(k)), std::move(levels));
        }
    }
    // Two parts of the same name would write over each other's file: number the later ones.
    for (std::size_t i = 0; i < plans.size(); ++i) {
        int n = 1;
        for (std::size_t j = 0; j < i; ++j) {
            if (plans[j].fileName.compare(plans[i].fileName, Qt::CaseInsensitive) == 0) {
                ++n;
                const QString base = safeTrackName(title + " - " + plans[i].name + QStringLiteral(" (%1)").arg(n));
                plans[i].fileName = base + "." + trackSuffix(options.format);
                j = std::size_t(-1); // look again from the start with the new name
            }
        }
    }
    return plans;
}

PracticeTracksResult writePracticeTracks(Score &score, SdlAudioEngine &engine, SoundPlayer &player,
                                         const QString &outDir, const PracticeTrackOptions &options,
                                         const std::function<bool(int, int, double)> &progress)
{
    PracticeTracksResult result;
    const std::vector<PracticeTrackPlan> plans = planPracticeTracks(score, options);
    if (plans.empty()) {
        result.errors << QStringLiteral("the score has no sung part to write a track of");
        return result;
    }
    // Every sung part sounds in every track (the level factors shape them), whatever the note sheet's icons say.
    for (auto &part : score.parts) {
        if (part) {
            part->soundIconColumn.flags = isSung(*part) ? std::array<bool, 3>{true, true, true}
                                                        : std::array<bool, 3>{false, false, false};
        }
    }
    const QDir dir(outDir);
    const int count = int(plans.size());
    // Encoding (MP3 above all) costs far more than mixing: each track is mixed into memory and
    // encoded on a thread of its own while the next one is mixed. A long score keeps fewer in memory.
    struct Encoding {
        QString path;
        std::future<void> done;
    };
    std::deque<Encoding> encoding;
    const auto settle = [&](std::size_t keep) {
        while (encoding.size() > keep) {
            Encoding e = std::move(encoding.front());
            encoding.pop_front();
            try {
                e.done.get();
                result.written << e.path;
            } catch (const std::exception &error) {
                result.errors << QString::fromUtf8(error.what());
            }
        }
    };
    const int threads = std::max(1, QThread::idealThreadCount());
    for (int t = 0; t < count; ++t) {
        const PracticeTrackPlan &plan = plans[std::size_t(t)];
        const QString path = dir.filePath(plan.fileName);
        try {
            TrackTags tags;
            tags.title = plan.name;
            tags.album = score.title;
            tags.artist = QStringLiteral("Choir Trainer");
            auto writer = std::make_shared<TrackWriter>(path, options.format, SdlAudioEngine::channels,
                                                        engine.sampleRate(), tags);
            OfflineRenderRequest request;
            request.preset = options.preset;
            request.asWritten = options.asWritten;
            request.partLevels = plan.partLevels;
            request.transpose = options.transpose;
            request.speedPercent = options.speedPercent;
            request.volumePercent = options.volumePercent;
            const auto step = [&](double share) { return !progress || progress(t, count, share); };
            auto pcm = std::make_shared<std::vector<float>>();
            const OfflineRenderResult r = renderScoreOffline(
                score, engine, player, request, [&](const float *s, int n) { pcm->insert(pcm->end(), s, s + 2 * n); },
                step);
            if (!r.completed) {
                // The track under way is dropped unfinished: its hidden file goes with it. Those
                // already mixed in full are finished.
                writer.reset();
                settle(0);
                result.cancelled = true;
                return result;
            }
            const std::size_t inFlight = pcm->size() > longTrackValues ? 0 : std::size_t(threads) - 1;
            settle(inFlight);
            encoding.push_back({path, std::async(std::launch::async, [writer, pcm] {
                                    const std::int64_t frames = std::int64_t(pcm->size() / 2);
                                    for (std::int64_t at = 0; at < frames; at += encodeBlockFrames) {
                                        writer->write(pcm->data() + at * 2, std::min(encodeBlockFrames, frames - at));
                                    }
                                    writer->finish();
                                })});
        } catch (const std::exception &e) {
            result.errors << QString::fromUtf8(e.what());
        }
    }
    settle(0);
    return result;
}

PracticeTrackExport::PracticeTrackExport(ScoreReading readScore, const QString &outDir,
                                         const PracticeTrackOptions &options, double speedPercent, double volumePercent)
    : _readScore(std::move(readScore)), _outDir(outDir), _options(options), _speed(speedPercent), _volume(volumePercent)
{
}

void PracticeTrackExport::run()
{
    Score score;
    if (const QString error = _readScore ? _readScore(score) : QStringLiteral("no score to read"); !error.isEmpty()) {
        emit finished({}, {error}, false);
        return;
    }
    // A crawling or stopped speed would never end offline: such a setting renders at full speed.
    PracticeTrackOptions options = _options;
    options.speedPercent = _speed >= 1 ? _speed : 100;
    options.volumePercent = _volume;
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    if (!player.loadOwnSamples()) {
        emit finished({}, {QStringLiteral("the piano samples could not be loaded")}, false);
        return;
    }
    const std::vector<PracticeTrackPlan> plans = planPracticeTracks(score, options);
    int lastPermille = -1;
    const PracticeTracksResult r =
        writePracticeTracks(score, engine, player, _outDir, options, [&](int track, int count, double share) {
            const int permille = int(1000.0 * (track + share) / std::max(1, count));
            if (permille != lastPermille) {
                lastPermille = permille;
                emit progressed(permille, std::size_t(track) < plans.size() ? plans[std::size_t(track)].name : QString());
            }
            return !_cancelled.load();
        });
    emit finished(r.written, r.errors, r.cancelled);
}
