// Arbitrary bytes through the whole reading path: decoding, parsing, reading
// the model and laying it out, then the model's derived values. Any failure
// must be a std::exception with a text, never a crash, a hang or undefined
// behaviour. The model's slots are poisoned while free, so a model object
// used after it was dropped is caught too.
#include "core/files/file_handling.h"
#include "core/model/music_model.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Everything a reader of a loaded score asks of it (the note sheet, the
// chord builder, --info and --dump).
void useModel(Score &score)
{
    (void)score.toString();
    ScoreCurrentParameters &p = score.parameters();
    p.initViewPortParameters(800);
    p.viewRebuildNeeded(0, 3);
    (void)p.targetViewPortStartPosition();
    (void)p.currentViewPortStartPosition();
    (void)score.heightSystemParanthese(static_cast<int>(score.parts.size()));
    for (const auto &part : score.parts) {
        const int count = static_cast<int>(part->measures.size());
        (void)part->measureStartPos(count);
        (void)part->measureEndPos(count);
        (void)part->measureIndex(QStringLiteral("1"));
        for (const auto &m : part->measures) {
            (void)m->millisecondsDuration();
            for (const auto &n : m->notes) {
                (void)n->millisecondsDelay();
                try {
                    (void)n->soundFileIdentity();
                    (void)n->soundMidiIdentity();
                } catch (const std::exception &) {
                    // A rest or a pitch outside the samples: a clear error.
                }
            }
        }
        for (const auto &[id, beam] : part->beams) {
            if (!beam->parts.empty()) {
                (void)beam->startVertPos();
                (void)beam->endNoteHorPos();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The debug lines are still formatted; only their printing is spared.
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString text;
    try {
        text = decodeScoreText(bytes);
    } catch (const std::exception &) {
        // Not decodable: read what a lenient decoder makes of it, so the
        // parser and the model still see the input.
        text = QString::fromUtf8(bytes);
    }
    // Read twice into one score, as opening one score after another does:
    // nothing of the first reading may show in the second.
    Score score;
    QString outcomes[2];
    for (QString &outcome : outcomes) {
        try {
            score.parseXmlText(text);
            outcome = score.toString();
        } catch (const std::exception &e) {
            outcome = QStringLiteral("error: ") + QString::fromUtf8(e.what());
            continue;
        }
        useModel(score);
    }
    if (outcomes[0] != outcomes[1]) {
        std::fprintf(stderr, "first reading: %s\nsecond reading: %s\n", qPrintable(outcomes[0].left(2000)),
                     qPrintable(outcomes[1].left(2000)));
        std::abort();
    }
    return 0;
}
