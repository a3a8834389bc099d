// --practice-tracks: a track for each sung part (that part in front, the others
// behind it), one of all parts and, with --minus, each part left out; rendered
// offline through the real playback path.
#include "cli/command_line.h"

#include "cli/cli_preamble.h"

#include "core/audio/export/practice_tracks.h"
#include "core/files/future_wait.h"
#include "core/audio/engine/soundplayer.h"
#include "core/model/music_model.h"

#include <QDir>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// The choir preset: all four voice groups.
constexpr int choirPreset = 4;

// The command's choices with the defaults used when an option is absent; parse fills them and
// runPracticeTracks copies them into PracticeTrackOptions.
struct Options {
    QString file;
    QString outDir;
    TrackFormat format = TrackFormat::mp3;
    // Percentages; parse allows 0 to 100 here, for volume and for accompaniment, and 1 to 1000 for
    // speed.
    double others = 30;
    bool minus = false;
    double speed = 100;
    double volume = 50;
    int transpose = 0;
    bool straight = false;
    bool noHolds = false;
    double accompaniment = 0; // 0: the tracks without the accompaniment
};

using cli::number;
using cli::semitones;

// Throws std::invalid_argument for an unknown option, a missing value, a value out of range or the
// wrong count of plain arguments.
Options parse(const QStringList &args)
{
    Options o;
    // The first list holds options that take the next argument as their value; the second holds
    // flags, which get an empty value.
    const cli::CommandArgs split = cli::splitArgs(args, {"--format", "--others", "--speed", "--volume", "--transpose", "--accompaniment"},
                                                  {"--minus", "--straight", "--no-fermata-holds"});
    for (const auto &[a, v] : split.options) {
        if (a == "--format") {
            const auto f = trackFormatFromName(v);
            if (!f) {
                throw std::invalid_argument(("--format wants mp3, ogg or wav, not \"" + v + "\"").toStdString());
            }
            o.format = *f;
        } else if (a == "--others") {
            o.others = number(a, v, 0, 100);
        } else if (a == "--accompaniment") {
            o.accompaniment = number(a, v, 0, 100);
        } else if (a == "--transpose") {
            o.transpose = semitones(v);
        } else if (a == "--speed") {
            o.speed = number(a, v, 1, 1000); // at 0 % an offline render would never end
        } else if (a == "--volume") {
            o.volume = number(a, v, 0, 100);
        } else if (a == "--minus") {
            o.minus = true;
        } else if (a == "--no-fermata-holds") {
            o.noHolds = true;
        } else {
            // Only the listed options reach this loop, so the last remaining case is --straight.
            o.straight = true;
        }
    }
    // Exactly two plain arguments, the score first and then the output folder, e.g. "song.musicxml
    // tracks".
    if (split.plain.size() != 2) {
        throw std::invalid_argument("give the score and the folder to write the tracks into");
    }
    o.file = split.plain[0];
    o.outDir = split.plain[1];
    return o;
}

} // namespace

int runPracticeTracks(const QStringList &args)
{
    Options o;
    try {
        // Argument errors end here with exit code 2 and the usage; errors during the run end below
        // with exit code 1.
        o = parse(args);
    } catch (const std::exception &e) {
        return cli::badArguments("--practice-tracks", e);
    }
    try {
        // Construction waits until the user's settings have loaded, so they can be read on the
        // next line.
        cli::CommandSettings userSettings;
        Settings &settings = userSettings.settings();

        Score score;
        if (const QString error = cli::loadSungScore(score, o.file); !error.isEmpty()) {
            std::fprintf(stderr, "choir-trainer --practice-tracks: %s\n", qPrintable(error));
            return 1;
        }

        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(o.outDir)) {
            std::fprintf(stderr, "choir-trainer --practice-tracks: cannot make the folder %s\n", qPrintable(o.outDir));
            return 1;
        }

        SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
        SoundPlayer player(engine);
        // The player's setup is asynchronous and must finish before any track is rendered through
        // this offline engine.
        waitOnEventLoop(player.initSoundPlayer());

        PracticeTrackOptions options;
        options.format = o.format;
        options.othersPercent = o.others;
        options.minus = o.minus;
        // The command-line flags can only switch these off; they are on only when the user's
        // settings turn them on.
        options.asWritten = settings.playAsWritten && !o.straight;
        options.holdFermatas = settings.holdFermatas && !o.noHolds;
        options.transpose = o.transpose;
        options.speedPercent = o.speed;
        options.volumePercent = o.volume;
        options.accompanimentPercent = o.accompaniment;
        // Presets and instruments are checked before one is picked; the choir preset is used when
        // present, else the user's selected preset.
        settings.checkPresetsAndInstruments();
        options.preset = settings.presets.value(choirPreset, settings.selectedPreset());

        // Each written path goes to standard output and each error to standard error, so both
        // lists survive a partial run.
        const PracticeTracksResult r = writePracticeTracks(score, engine, player, o.outDir, options);
        for (const QString &path : r.written) {
            std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
        }
        for (const QString &error : r.errors) {
            std::fprintf(stderr, "choir-trainer --practice-tracks: %s\n", qPrintable(error));
        }
        // No track at all gets its own message; a partial set still returns 1 below.
        if (r.written.isEmpty()) {
            std::fprintf(stderr, "choir-trainer --practice-tracks: no track could be written into %s\n",
                         qPrintable(o.outDir));
            return 1;
        }
        // A track missing from the set is a failure, even when others were written.
        return r.errors.isEmpty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "choir-trainer --practice-tracks: %s\n", e.what());
        return 1;
    }
}
