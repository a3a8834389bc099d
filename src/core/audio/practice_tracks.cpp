/*
 * Plans practice tracks from the score's sung parts and renders each plan into its own file.
 * planPracticeTracks decides each track's name, file name and per-part level vector.
 * writePracticeTracks first turns every sung part's sound flags on and every other part's off,
 * then renders the whole score once per plan with that plan's levels through a TrackWriter. It
 * reports progress per track and stops at the first cancel, and it leaves the parts' flags as it
 * set them.
 */
#include "core/audio/practice_tracks.h"

#include "core/model/music_model.h"

#include <QDir>
#include <stdexcept>

namespace {

bool isSung(const Part &part) { return part.instrument != Instrument::instrumental; }

QString partLabel(const Part &part, int position)
{
    const QString name = part.partName.simplified();
    // An unnamed part is labelled by its position among the sung parts, counted from 1, not by its
    // place in the score.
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
    // The vectors are sized by the highest partIndex among sung parts, not by how many are sung,
    // so each level can sit at its own partIndex; indices of no sung part get the fill value.
    for (int i : sung) {
        size = std::max(size, score.parts[std::size_t(i)]->partIndex + 1);
    }
    // A value outside 0..100 is clamped; 30 gives a factor of 0.3.
    const double others = std::clamp(options.othersPercent, 0.0, 100.0) / 100.0;
    const QString title = score.title.simplified().isEmpty() ? QStringLiteral("score") : score.title.simplified();
    const auto add = [&](const QString &name, std::vector<double> levels) {
        const QString file = safeTrackName(title + " - " + name) + "." + trackSuffix(options.format);
        plans.push_back({name, file, std::move(levels)});
    };
    for (std::size_t k = 0; k < sung.size(); ++k) {
        const Part &part = *score.parts[std::size_t(sung[k])];
        // With sung parts at partIndex 0, 1 and 2 and a factor of 0.3, the second part's track
        // gets {0.3, 1.0, 0.3}.
        std::vector<double> levels(std::size_t(size), others);
        levels[std::size_t(part.partIndex)] = 1.0;
        add(partLabel(part, int(k)), std::move(levels));
    }
    add(QStringLiteral("Alle stemmer"), std::vector<double>(std::size_t(size), 1.0));
    if (options.minus) {
        for (std::size_t k = 0; k < sung.size(); ++k) {
            const Part &part = *score.parts[std::size_t(sung[k])];
            std::vector<double> levels(std::size_t(size), 1.0);
            // A minus track mutes only this part and keeps all the others at full level.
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
                // The unsigned value wraps, so the loop's ++j brings j back to 0 and the new name
                // is checked against every earlier plan again.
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
    // No sung part means no plans, so a single error is returned and nothing is written.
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
    for (int t = 0; t < count; ++t) {
        const PracticeTrackPlan &plan = plans[std::size_t(t)];
        const QString path = dir.filePath(plan.fileName);
        try {
            TrackTags tags;
            tags.title = plan.name;
            tags.album = score.title;
            tags.artist = QStringLiteral("Choir Trainer");
            // A new writer for each track: a failure in one track's file does not reach the
            // others.
            TrackWriter writer(path, options.format, SdlAudioEngine::channels, engine.sampleRate(), tags);
            OfflineRenderRequest request;
            request.preset = options.preset;
            request.asWritten = options.asWritten;
            request.partLevels = plan.partLevels;
            // Without a progress callback the render is never cancelled; t tells the callback
            // which track the share belongs to.
            const auto step = [&](double share) { return !progress || progress(t, count, share); };
            const OfflineRenderResult r = renderScoreOffline(
                score, engine, player, request, [&](const float *s, int n) { writer.write(s, n); }, step);
            // A cancel ends the whole run: later tracks are not tried, and written keeps only the
            // tracks finished before.
            if (!r.completed) {
                result.cancelled = true; // the writer goes without finish(): its hidden file is removed
                return result;
            }
            writer.finish();
            result.written << path;
        } catch (const std::exception &e) {
            result.errors << QString::fromUtf8(e.what());
        }
    }
    return result;
}
