// Arbitrary bytes through the whole reading path: decoding, parsing, reading
// the model and laying it out, then the model's derived values. Any failure
// must be a std::exception with a text, never a crash, a hang or undefined
// behaviour. The model's slots are poisoned while free, so a model object
// used after it was dropped is caught too; and the reading must not depend on
// how the parser kept the text of the elements.
#include "core/files/file_handling.h"
#include "core/model/music_model.h"
#include "core/reading/music_xml.h"
#include "core/reading/score_reader.h"
#include "core/files/score_loading.h"
#include "core/layout/timing.h"
#include "core/layout/viewport.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <pugixml.hpp>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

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
    Viewport p(score);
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
            (void)measureMilliseconds(*m, 100);
            for (const auto &n : m->notes) {
                (void)noteDelayMilliseconds(*n, 100);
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

// The score's text form with every text read from the document.
QString described(const Score &score)
{
    QString out = score.toString();
    for (const auto &part : score.parts) {
        out += QLatin1Char('\n') + part->id + QLatin1Char('|') + part->partName + QLatin1Char('|')
               + part->partAbbreviation;
        for (const auto &m : part->measures) {
            out += QLatin1Char('\n') + m->number;
            if (m->attributes) {
                out += QLatin1Char('|') + m->attributes->clefSign;
            }
            for (const auto &d : m->directions) {
                out += QLatin1Char('|') + d->kind + QLatin1Char('=') + d->text + QLatin1Char('/')
                       + QString::number(d->value);
            }
            for (const auto &n : m->notes) {
                out += QStringLiteral(" [");
                if (n->pitch) {
                    out += n->pitch->step + n->pitch->octave + QString::number(n->pitch->alter);
                }
                for (const Lyric &l : n->lyrics) {
                    out += QLatin1Char('|') + l.toString();
                }
                for (const Notation &x : n->notations) {
                    out += QLatin1Char('|') + x.name;
                    for (const auto &[k, v] : x.attributes) {
                        out += QLatin1Char(' ') + k + QLatin1Char('=') + v;
                    }
                }
                out += QStringLiteral(" v") + QString::number(n->voice) + QLatin1Char(']');
            }
        }
    }
    return out;
}

// What reading a parsed document gives: the score described, or the error.
QString outcomeOf(pugi::xml_node root)
{
    Score score;
    try {
        ScoreReader(score).read(root);
    } catch (const std::exception &e) {
        return QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
    return described(score);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The debug lines are still formatted; only their printing is spared.
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // A note dropped must leave its slot poisoned, or this fuzzing would miss
    // a model object used after it was dropped.
    Note *dropped = new Note;
    delete dropped;
    if (!__asan_address_is_poisoned(dropped)) {
        std::fprintf(stderr, "the model's free slots are not poisoned\n");
        std::abort();
    }
#endif
#endif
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
            readScoreText(score, text);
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
    // The reader's own parse keeps an element's first text in the element; a
    // document parsed the plain way (text in nodes of their own) must read the same.
    // (Parsed in place as the reader's own is: pugixml's copying parse reads
    // a text with zero bytes in a tag otherwise.)
    const MusicXml own(text);
    QByteArray utf8 = text.toUtf8();
    pugi::xml_document plain;
    const bool plainParsed = plain.load_buffer_inplace(utf8.data(), static_cast<size_t>(utf8.size()),
                                                       pugi::parse_default, pugi::encoding_utf8)
                             && plain.document_element();
    if (own.hasRoot() != plainParsed) {
        std::fprintf(stderr, "own parse %s, plain parse %s\n", own.hasRoot() ? "read" : "failed",
                     plainParsed ? "read" : "failed");
        std::abort();
    }
    if (plainParsed) {
        const QString ownOutcome = outcomeOf(own.root());
        const QString plainOutcome = outcomeOf(plain.document_element());
        if (ownOutcome != plainOutcome) {
            std::fprintf(stderr, "own parse: %s\nplain parse: %s\n", qPrintable(ownOutcome.left(2000)),
                         qPrintable(plainOutcome.left(2000)));
            std::abort();
        }
        // Read part by part, each part parsed on its own and the second thread at work, the
        // score is the one the whole document gives.
        QString splitOutcome;
        try {
            splitOutcome = described(*readScore(text.toUtf8(), 0));
        } catch (const std::exception &e) {
            splitOutcome = QStringLiteral("error: ") + QString::fromUtf8(e.what());
        }
        if (splitOutcome != ownOutcome) {
            std::fprintf(stderr, "part by part: %s\nwhole: %s\n", qPrintable(splitOutcome.left(2000)),
                         qPrintable(ownOutcome.left(2000)));
            std::abort();
        }
    }
    return 0;
}
