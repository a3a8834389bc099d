#pragma once
// A recording engine for the seam under SoundPlayer and Playback: it keeps
// every call, and its clock moves only when a test moves it, firing the
// callbacks due on their frames as the real offline engine does.
#include "core/audio/engine/audio_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <map>
#include <stdexcept>

class RecordingEngine : public AudioEngine {
public:
    struct Voice {
        VoiceHandle handle = 0;
        QString sample;
        double volume = 0;
        AudioFrame start = 0; // nowFrame stays -1
        double speed = 1;
        AudioFrame stop = -2; // -2: never stopped; -1: stopped "now"
    };

    std::vector<Voice> voices;
    int initialiseCalls = 0;
    bool failInitialise = false;
    QSet<QString> failingLoads; // sample names whose loading throws
    AudioFrame frame = 0;

    void initialise() override
    {
        ++initialiseCalls;
        ++generation;
        initialised = !failInitialise;
    }
    bool isInitialised() const override { return initialised; }

    AudioSample loadSample(const QString &path) override
    {
        if (!initialised) {
            throw std::runtime_error("not initialised");
        }
        const QFileInfo info(path);
        auto data = std::make_shared<SampleData>();
        data->name = info.dir().dirName() + "/" + info.completeBaseName();
        if (failingLoads.contains(data->name)) {
            throw std::runtime_error("cannot load " + path.toStdString());
        }
        data->frames = 44100;
        loaded << data->name;
        AudioSample s;
        s.data = data;
        s.owner = this;
        s.generation = generation;
        return s;
    }

    VoiceHandle play(const AudioSample &sample, double volume, AudioFrame atFrame = nowFrame) override
    {
        if (sample.isNull() || sample.owner != this || sample.generation != generation) {
            throw std::runtime_error("sample " + sample.name().toStdString() + " is no longer loaded");
        }
        Voice v;
        v.handle = VoiceHandle(voices.size()) + 1;
        v.sample = sample.name();
        v.volume = volume;
        v.start = atFrame;
        voices.push_back(v);
        return v.handle;
    }

    void setRelativePlaySpeed(VoiceHandle voice, double factor) override { at(voice).speed = factor; }

    void stop(VoiceHandle voice, AudioFrame atFrame = nowFrame) override
    {
        if (voice >= 1 && voice <= VoiceHandle(voices.size())) {
            at(voice).stop = atFrame;
        }
    }

    AudioFrame currentFrame() const override { return frame; }
    int sampleRate() const override { return 44100; }

    void callAtFrame(AudioFrame f, QObject *context, std::function<void()> fn) override
    {
        calls.emplace(f, Call{QPointer<QObject>(context), context != nullptr, std::move(fn)});
    }

    // Moves the clock to `to`, firing every callback due on the way at its own frame.
    void advanceTo(AudioFrame to)
    {
        while (!calls.empty() && calls.begin()->first <= to) {
            auto it = calls.begin();
            frame = std::max(frame, it->first);
            Call c = std::move(it->second);
            calls.erase(it);
            if (!c.hadContext || c.context) {
                c.fn();
            }
        }
        frame = std::max(frame, to);
    }
    // Runs until no callback is pending (or `limit` is reached); returns the frame reached.
    AudioFrame runOut(AudioFrame limit = 44100LL * 3600)
    {
        while (!calls.empty() && calls.begin()->first <= limit) {
            advanceTo(calls.begin()->first);
        }
        return frame;
    }
    std::size_t pendingCalls() const { return calls.size(); }

    QStringList loaded;

private:
    struct Call {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> fn;
    };
    Voice &at(VoiceHandle h)
    {
        if (h < 1 || h > VoiceHandle(voices.size())) {
            throw std::invalid_argument("no such voice");
        }
        return voices[std::size_t(h - 1)];
    }
    bool initialised = false;
    std::uint64_t generation = 0;
    std::multimap<AudioFrame, Call> calls;
};
