// --render-wav: the whole score played through the real playback path into a
// WAV file, rendered offline as fast as the machine allows.
#include "cli/command_line.h"

#include "cli/cli_preamble.h"

#include "core/audio/engine/audio_engine.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/audio/export/offline_render.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/engine/wav.h"
#include "core/files/score_loading.h"

#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// Longest render accepted: beyond this a score (or a crawling speed) is taken for a mistake.
constexpr double maxRenderSeconds = 6 * 3600.0;

struct Options {
    QString file;
    QString out;
    std::optional<int> preset;
    double speed = 100;
    double volume = 50;
    QString events;
    int transpose = 0;
    bool straight = false; // every measure once, whatever the stored choice
    bool noHolds = false;  // fermatas in time, whatever the stored choice
    double accompaniment = 0; // the accompaniment's level; 0 (the default) leaves it out
};

using cli::number;
using cli::semitones;

Options parse(const QStringList &args)
{
    Options o;
    const cli::CommandArgs split =
        cli::splitArgs(args, {"--preset", "--speed", "--volume", "--events", "--transpose", "--accompaniment"},
                      {"--straight", "--no-fermata-holds"});
    for (const auto &[a, v] : split.options) {
        if (a == "--straight") {
            o.straight = true;
        } else if (a == "--no-fermata-holds") {
            o.noHolds = true;
        } else if (a == "--preset") {
                const double n = number(a, v, 0, 4);
                if (n != std::floor(n)) {
                    throw std::invalid_argument("--preset wants a whole number from 0 to 4");
                }
                o.preset = int(n);
        } else if (a == "--transpose") {
            o.transpose = semitones(v);
        } else if (a == "--speed") {
            // At 0 % nothing would ever advance: an offline render would never end.
            o.speed = number(a, v, 1, 1000);
        } else if (a == "--volume") {
            o.volume = number(a, v, 0, 100);
        } else if (a == "--accompaniment") {
            o.accompaniment = number(a, v, 0, 100);
        } else {
            o.events = v;
        }
    }
    if (split.plain.size() != 2) {
        throw std::invalid_argument("give the score and the WAV file to write");
    }
    o.file = split.plain[0];
    o.out = split.plain[1];
    return o;
}

} // namespace

int runRenderWav(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fputs(usageText().c_str(), stderr);
        return 2;
    }
    Options o;
    try {
        o = parse(args);
    } catch (const std::exception &e) {
        return cli::badArguments("--render-wav", e);
    }

    try {
        cli::CommandSettings userSettings;
        Settings &settings = userSettings.settings();
        if (o.preset) {
            settings.currentPreset = *o.preset;
        }
        Preset preset = settings.selectedPreset();
        // The accompaniment only when asked for, at the level asked for, whatever the preset says:
        // a file written for the voices stays as it always was.
        preset.accompaniment.piano = o.accompaniment > 0;
        preset.accompaniment.soundLevel = o.accompaniment;

        Score score;
        if (const QString error = cli::loadSungScore(score, o.file); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toStdString().c_str());
            return 1;
        }
        // The sound icons as the score view sets them from the preset.
        const std::array<bool, 4> piano = preset.pianoSwitches();
        for (auto &part : score.parts) {
            part->soundIconColumn.flags = soundIconFlagsFor(part->instrument, piano);
        }
        setAccompanimentSounding(score, preset.accompaniment.piano);

        SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
        SoundPlayer player(engine);
        waitOnEventLoop(player.initSoundPlayer());
        engine.setRecordVoices(true);

        // Both files are opened before rendering, so a path that cannot be written fails at once.
        WavWriter wav(o.out, SdlAudioEngine::channels, SdlAudioEngine::rate);
        QSaveFile events(o.events);
        if (!o.events.isEmpty() && !events.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write " + o.events.toStdString() + ": " + events.errorString().toStdString());
        }
        OfflineRenderRequest request;
        request.preset = preset;
        // The repeats as the note sheet plays them: the stored choice, unless --straight says otherwise.
        request.asWritten = settings.playAsWritten && !o.straight;
        request.holdFermatas = settings.holdFermatas && !o.noHolds;
        request.maxSeconds = maxRenderSeconds;
        request.transpose = o.transpose;
        request.speedPercent = o.speed;
        request.volumePercent = o.volume;
        const OfflineRenderResult rendered =
            renderScoreOffline(score, engine, player, request, [&](const float *s, int n) { wav.write(s, n); });
        wav.finish();
        // The event frames count from the start of the file.
        const AudioFrame first = rendered.first;

        if (!o.events.isEmpty()) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const VoiceRecord &r : engine.voiceRecords()) {
                AudioFrame stop = r.stopFrame;
                if (stop < 0) {
                    stop = r.startFrame + AudioFrame(std::ceil(double(std::max<std::int64_t>(r.sampleFrames - 1, 0)) / r.speed));
                }
                list.push_back({{"sample", r.sample.toStdString()},
                                {"startFrame", r.startFrame - first},
                                {"stopFrame", stop - first},
                                {"volume", r.volume},
                                {"speed", r.speed}});
            }
            const QByteArray text = QByteArray::fromStdString(list.dump(1));
            if (events.write(text) != text.size() || !events.commit()) {
                throw std::runtime_error("cannot write " + o.events.toStdString() + ": " +
                                         events.errorString().toStdString());
            }
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "choir-trainer --render-wav: %s\n", e.what());
        return 1;
    }
}
