#include "core/audio/export/practice_tracks.h"

#include "core/dictionary/dictionary.h"

#include "core/audio/engine/soundplayer.h"
#include "core/model/music_model.h"
#include "core/model/part_labels.h"

#include <QDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <memory>
#include <stdexcept>

namespace {

// Frames handed to the encoder at a time.
constexpr std::int64_t encodeBlockFrames = 8192;
// A track of up to this many values (two minutes of stereo) is mixed into memory whole and encoded
// while the next one is mixed; a longer one is handed to its encoder block by block as it is mixed.
constexpr std::size_t wholeTrackValues = std::size_t(2) * 60 * 44100 * 2;
// What a streamed track may hold between mixer and encoder (a minute): room enough that the mixer
// seldom waits for an encoder that a busy machine holds back.
constexpr std::size_t streamQueueValues = std::size_t(60) * 44100 * 2;
// The size of the blocks a streamed track is handed over in.
constexpr std::size_t streamBlockValues = std::size_t(encodeBlockFrames) * 2 * 8;

// Blocks of mixed samples on their way from the mixer to a track's encoder thread. It holds at most
// a bounded number of values, so a long track never sits in memory whole: the mixer waits for room.
class SampleQueue {
public:
    explicit SampleQueue(std::size_t limit) : _limit(limit) {}

    // Waits for room (a block larger than the limit goes in alone); dropped once the queue is stopped.
    void push(std::vector<float> block)
    {
        std::unique_lock lock(_mutex);
        _room.wait(lock, [&] { return _held == 0 || _held + block.size() <= _limit || _stopped; });
        if (_stopped) {
            return;
        }
        _held += block.size();
        _blocks.push_back(std::move(block));
        _ready.notify_one();
    }
    // The next block; empty when the mixer has closed the queue and all was taken, or it was stopped.
    std::vector<float> pop()
    {
        std::unique_lock lock(_mutex);
        _ready.wait(lock, [&] { return !_blocks.empty() || _closed || _stopped; });
        if (_stopped || _blocks.empty()) {
            return {};
        }
        std::vector<float> block = std::move(_blocks.front());
        _blocks.pop_front();
        _held -= block.size();
        _room.notify_one();
        return block;
    }
    // No more blocks come: the encoder finishes the track.
    void close()
    {
        const std::lock_guard lock(_mutex);
        _closed = true;
        _ready.notify_all();
    }
    // The track is given up (cancelled, or its writing failed): neither side waits any longer.
    void stop()
    {
        const std::lock_guard lock(_mutex);
        _stopped = true;
        _ready.notify_all();
        _room.notify_all();
    }
    bool stopped()
    {
        const std::lock_guard lock(_mutex);
        return _stopped;
    }

private:
    std::mutex _mutex;
    std::condition_variable _room;
    std::condition_variable _ready;
    std::deque<std::vector<float>> _blocks;
    std::size_t _held = 0;
    std::size_t _limit;
    bool _closed = false;
    bool _stopped = false;
};

bool isSung(const Part &part) { return part.instrument != Instrument::instrumental; }

QString partLabel(const Part &part, int position)
{
    const QString name = part.partName.simplified();
    return name.isEmpty() ? shownText(TextKey::voiceNumber).arg(position + 1) : name;
}

// Encodes what the mixer hands over until it closes the queue; a stopped queue leaves the track
// unfinished (its hidden file goes with the writer). A failed write stops the queue, so the mixer
// does not wait for room that never comes.
void encodeStream(TrackWriter &writer, SampleQueue &queue)
{
    try {
        for (std::vector<float> block = queue.pop(); !block.empty(); block = queue.pop()) {
            writer.write(block.data(), std::int64_t(block.size() / 2));
        }
    } catch (...) {
        queue.stop();
        throw;
    }
    if (queue.stopped()) {
        throw std::runtime_error("cancelled");
    }
    writer.finish();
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
    // Parts of one name are told apart by their voice; a unique name stays, and with it the file's name.
    std::vector<const Part *> sungParts;
    QStringList ownLabels;
    for (std::size_t k = 0; k < sung.size(); ++k) {
        sungParts.push_back(score.parts[std::size_t(sung[k])].get());
        ownLabels << partLabel(*sungParts.back(), int(k));
    }
    const QStringList labels = distinctPartLabels(sungParts, ownLabels);
    for (std::size_t k = 0; k < sung.size(); ++k) {
        const Part &part = *sungParts[k];
        std::vector<double> levels(std::size_t(size), others);
        levels[std::size_t(part.partIndex)] = 1.0;
        add(labels[qsizetype(k)], std::move(levels));
    }
    // Named in the language shown (English on the command line): they become file names.
    add(shownText(TextKey::allVoices), std::vector<double>(std::size_t(size), 1.0));
    if (options.minus) {
        for (std::size_t k = 0; k < sung.size(); ++k) {
            const Part &part = *score.parts[std::size_t(sung[k])];
            std::vector<double> levels(std::size_t(size), 1.0);
            levels[std::size_t(part.partIndex)] = 0.0;
            add(shownText(TextKey::withoutVoice).arg(labels[qsizetype(k)]), std::move(levels));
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

QString practiceTracksOutcomeText(int count, const QString &folder, bool cancelled)
{
    // French counts nought as one ("0 fichier"); the other languages only one.
    const bool french = shownDictionary().languageIndex == 1;
    const bool one = count == 1 || (french && count == 0);
    const TextKey key = cancelled ? (one ? TextKey::tracksCancelledOne : TextKey::tracksCancelled)
                                  : (one ? TextKey::tracksDoneOne : TextKey::tracksDone);
    return shownText(key).arg(count).arg(folder);
}

QStringList practiceTrackSettingsWords(const PracticeTrackOptions &options)
{
    QStringList words;
    if (options.transpose != 0) {
        const int steps = std::abs(options.transpose);
        // A sign on every step count, as the note sheet shows the transposition.
        const QString signedSteps = (options.transpose > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) +
                                    QString::number(steps);
        words << shownText(steps == 1 ? TextKey::tracksTransposedOne : TextKey::tracksTransposedMany).arg(signedSteps);
    }
    const double accompaniment = std::clamp(options.accompanimentPercent, 0.0, 100.0);
    if (accompaniment > 0) {
        words << shownText(TextKey::tracksWithAccompaniment).arg(int(std::lround(accompaniment)));
    }
    return words;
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
    // The accompaniment sounds the same under every track, or not at all.
    const double accompaniment = std::clamp(options.accompanimentPercent, 0.0, 100.0);
    setAccompanimentSounding(score, accompaniment > 0);
    const QDir dir(outDir);
    // What an export that died left behind here goes now.
    removeAbandonedPartialTracks(outDir);
    const int count = int(plans.size());
    // Encoding (MP3 above all) costs far more than mixing: each track is encoded on a thread of its
    // own while the next one is mixed. A short track is mixed into memory first; a long one streams.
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
            request.preset.accompaniment.soundLevel = accompaniment;
            request.asWritten = options.asWritten;
            request.holdFermatas = options.holdFermatas;
            request.partLevels = plan.partLevels;
            request.transpose = options.transpose;
            request.speedPercent = options.speedPercent;
            request.volumePercent = options.volumePercent;
            const auto step = [&](double share) { return !progress || progress(t, count, share); };
            auto pcm = std::make_shared<std::vector<float>>();
            std::shared_ptr<SampleQueue> queue; // set once the track turns out long
            std::future<void> streaming;
            const auto mixed = [&](const float *s, int n) {
                pcm->insert(pcm->end(), s, s + 2 * n);
                if (!queue && pcm->size() > wholeTrackValues) {
                    settle(std::size_t(threads) - 1); // as many encoders at once as for short tracks
                    queue = std::make_shared<SampleQueue>(streamQueueValues);
                    streaming = std::async(std::launch::async, [writer, queue] { encodeStream(*writer, *queue); });
                }
                if (queue && pcm->size() >= streamBlockValues) {
                    queue->push(std::move(*pcm));
                    pcm->clear();
                    pcm->reserve(streamBlockValues + 4096);
                }
            };
            const OfflineRenderResult r = renderScoreOffline(score, engine, player, request, mixed, step);
            if (!r.completed) {
                // The track under way is dropped unfinished: its hidden file goes with it. Those
                // already mixed in full are finished.
                if (queue) {
                    queue->stop();
                    try {
                        streaming.get();
                    } catch (const std::exception &) {
                    }
                }
                writer.reset();
                settle(0);
                result.cancelled = true;
                return result;
            }
            if (queue) {
                queue->push(std::move(*pcm));
                queue->close();
                encoding.push_back({path, std::move(streaming)});
                continue;
            }
            settle(std::size_t(threads) - 1);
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
