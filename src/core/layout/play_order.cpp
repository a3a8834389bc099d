#include "core/layout/play_order.h"

#include "core/model/music_model.h"
#include "core/base/logging.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>

namespace {

// The passes an ending's number text names: "1", "1, 2", "1,2", "1-3"; empty when it names none.
std::vector<int> passesOf(const QString &text)
{
    std::vector<int> out;
    int previous = 0;
    bool range = false;
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isDigit()) {
            if (text[i] == QLatin1Char('-') || text[i] == QChar(0x2013)) {
                range = true;
            } else if (text[i] != QLatin1Char(' ')) {
                range = false;
            }
            ++i;
            continue;
        }
        int value = 0;
        for (; i < text.size() && text[i].isDigit(); ++i) {
            value = std::min(value * 10 + text[i].digitValue(), 100000);
        }
        if (range && previous > 0 && value > previous) {
            // A range wider than any repeat can be taken stays a mistake of the file, not a long loop here.
            const int end = std::min(value, previous + 2 * PlayOrder::maxRepeatTimes);
            for (int k = previous + 1; k <= end; ++k) {
                out.push_back(k);
            }
        } else if (value > 0) {
            out.push_back(value);
        }
        previous = value;
        range = false;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString joinedPasses(const std::vector<int> &passes)
{
    QStringList texts;
    for (const int p : passes) {
        texts << QString::number(p);
    }
    return texts.join(QStringLiteral(", "));
}

bool contains(const std::vector<int> &list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

QString measureName(const std::vector<RepeatMarks> &marks, int m)
{
    return marks[std::size_t(m)].number.isEmpty() ? QString::number(m + 1) : marks[std::size_t(m)].number;
}

QString stretchName(const std::vector<RepeatMarks> &marks, int first, int last)
{
    return first == last ? QStringLiteral("measure ") + measureName(marks, first)
                         : QStringLiteral("measures ") + measureName(marks, first) + QLatin1Char('-') +
                               measureName(marks, last);
}

// The measure a jump mark named `name` leads to among the measures carrying `field`:
// the one of that name, else the nearest before `from` (after it when none is before); -1 when none.
template <typename Field>
int findTarget(const std::vector<RepeatMarks> &marks, const QString &name, int from, Field field)
{
    const int n = int(marks.size());
    for (int m = 0; m < n; ++m) {
        if (!field(marks[std::size_t(m)]).isEmpty() && field(marks[std::size_t(m)]) == name) {
            return m;
        }
    }
    for (int m = std::min(from, n - 1); m >= 0; --m) {
        if (!field(marks[std::size_t(m)]).isEmpty()) {
            return m;
        }
    }
    for (int m = from + 1; m < n; ++m) {
        if (!field(marks[std::size_t(m)]).isEmpty()) {
            return m;
        }
    }
    return -1;
}

// Coda signs written without a sound element or words: with two or more, the
// first is where the music leaves for the coda and the last is the coda.
void settleCodaSigns(std::vector<RepeatMarks> &marks)
{
    std::vector<int> signs;
    bool named = false;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        if (marks[m].codaSigns > 0) {
            signs.push_back(int(m));
        }
        named = named || !marks[m].coda.isEmpty() || !marks[m].toCoda.isEmpty();
    }
    if (signs.empty()) {
        return;
    }
    const QString sign = QStringLiteral("coda");
    if (named) {
        // The sound elements or words tell the places; a bare sign not among them is a coda.
        for (const int m : signs) {
            RepeatMarks &mk = marks[std::size_t(m)];
            if (mk.coda.isEmpty() && mk.toCoda.isEmpty()) {
                mk.coda = sign;
            }
        }
        return;
    }
    if (signs.size() == 1) {
        marks[std::size_t(signs.front())].coda = sign;
        return;
    }
    marks[std::size_t(signs.front())].toCoda = sign;
    marks[std::size_t(signs.back())].coda = sign;
}

} // namespace

// ---------------------------------------------------------------- the marks of a score

std::vector<RepeatMarks> repeatMarksOf(const Score &score)
{
    if (score.parts.empty() || !score.parts.front()) {
        return {};
    }
    const std::size_t n = score.parts.front()->measures.size();
    std::vector<RepeatMarks> marks(n);
    const auto &firstPart = score.parts.front()->measures;
    const auto startEnding = [&](std::size_t m, const BarLine &bar) {
        if (m < n && !marks[m].endingStarts) {
            marks[m].endingStarts = true;
            marks[m].endingNumber = bar.endingNumber;
            marks[m].endingText = bar.endingText;
        }
    };
    const auto endEnding = [&](std::size_t m, BarLineEndingType type) {
        if (m < n && marks[m].endingEnds == 0) {
            marks[m].endingEnds = type == BarLineEndingType::discontinue ? 2 : 1;
        }
    };
    const auto repeatBack = [&](std::size_t m, const BarLine &bar) {
        if (m < n) {
            marks[m].backward = std::max(marks[m].backward, bar.repeatTimes > 0 ? bar.repeatTimes : 2);
            marks[m].backwardAfterJump = marks[m].backwardAfterJump || bar.repeatAfterJump;
        }
    };
    const auto ends = [](BarLineEndingType t) {
        return t == BarLineEndingType::stop || t == BarLineEndingType::discontinue;
    };
    // A repeat or a jump written only in the accompaniment is played all the same.
    std::vector<const Part *> all;
    for (const auto *list : {&score.parts, &score.accompaniment}) {
        for (const auto &p : *list) {
            all.push_back(p.get());
        }
    }
    for (const Part *part : all) {
        if (!part) {
            continue;
        }
        const std::size_t count = std::min(n, part->measures.size());
        for (std::size_t m = 0; m < count; ++m) {
            const Measure &measure = *part->measures[m];
            if (!measure.leftBarLine && !measure.rightBarLine && !measure.jumps) {
                continue;
            }
            RepeatMarks &mk = marks[m];
            // Named in the log by the numbers the first part gives them.
            for (std::size_t k = m > 0 ? m - 1 : 0; k <= m + 1 && k < n; ++k) {
                if (marks[k].number.isEmpty()) {
                    marks[k].number = firstPart[k]->number;
                }
            }
            // Marks written on the other side of a bar line than usual belong to the same bar line.
            if (const BarLine *left = measure.leftBarLine.get()) {
                if (left->repeat == BarLineRepeat::forward) {
                    mk.forward = true;
                } else if (left->repeat == BarLineRepeat::backward && m > 0) {
                    repeatBack(m - 1, *left);
                }
                if (left->ending == BarLineEndingType::start) {
                    startEnding(m, *left);
                } else if (ends(left->ending) && m > 0) {
                    endEnding(m - 1, left->ending);
                }
            }
            if (const BarLine *right = measure.rightBarLine.get()) {
                if (right->repeat == BarLineRepeat::backward) {
                    repeatBack(m, *right);
                } else if (right->repeat == BarLineRepeat::forward) {
                    if (m + 1 < n) {
                        marks[m + 1].forward = true;
                    }
                }
                if (ends(right->ending)) {
                    endEnding(m, right->ending);
                } else if (right->ending == BarLineEndingType::start) {
                    startEnding(m + 1, *right);
                }
            }
            if (const JumpMarks *j = measure.jumps.get()) {
                for (auto [to, from] : {std::pair{&mk.segno, &j->segno}, std::pair{&mk.coda, &j->coda},
                                        std::pair{&mk.toCoda, &j->toCoda}, std::pair{&mk.dalSegno, &j->dalSegno}}) {
                    if (to->isEmpty()) {
                        *to = *from;
                    }
                }
                mk.daCapo = mk.daCapo || j->daCapo;
                mk.fine = mk.fine || j->fine;
                mk.codaSigns = std::max(mk.codaSigns, j->codaSigns);
            }
        }
    }
    return marks;
}

// ---------------------------------------------------------------- the order

PlayOrder playOrderFrom(std::vector<RepeatMarks> marks)
{
    const int n = int(marks.size());
    settleCodaSigns(marks);
    QStringList problems;

    // The ending brackets: from their start to a stop or discontinue; without
    // one, to the backward repeat that closes them; without that, their first measure.
    std::vector<EndingBracket> endings;
    std::vector<int> starts;
    for (int m = 0; m < n; ++m) {
        if (marks[std::size_t(m)].endingStarts) {
            starts.push_back(m);
        }
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const int first = starts[k];
        const int limit = k + 1 < starts.size() ? starts[k + 1] : n;
        EndingBracket e;
        e.first = first;
        e.last = -1;
        for (int m = first; m < limit && e.last < 0; ++m) {
            if (marks[std::size_t(m)].endingEnds > 0) {
                e.last = m;
                e.closed = marks[std::size_t(m)].endingEnds == 1;
            }
        }
        for (int m = first; m < limit && e.last < 0; ++m) {
            if (marks[std::size_t(m)].backward > 0) {
                e.last = m;
            }
        }
        if (e.last < 0) {
            e.last = first;
            e.closed = false;
        }
        e.passes = passesOf(marks[std::size_t(first)].endingNumber);
        e.label = marks[std::size_t(first)].endingText.trimmed();
        endings.push_back(e);
    }

    // Endings that follow each other make a group; a group is played when every
    // ending but the last ends in a backward repeat and none holds one inside.
    std::vector<int> endingAt(std::size_t(n), -1);   // valid ending starting at the measure
    std::vector<int> groupOf(endings.size(), -1);
    std::vector<int> lastOfGroup;
    std::vector<char> groupAfterJump;
    std::vector<char> ignoreRepeat(std::size_t(n), 0);
    std::vector<int> totalPasses(std::size_t(n), 0);
    std::vector<char> innerForward(std::size_t(n), 0); // |: of a repeat held inside one ending
    std::vector<char> innerBackward(std::size_t(n), 0); // its :|
    // The next ending belongs to the same group when it follows without a gap,
    // no new repeat begins with it and its numbers go on from the one before. A second ending that ends where a new
    // section's first ending begins starts a group of its own.
    const auto sameGroup = [&](const EndingBracket &before, const EndingBracket &next) {
        if (next.first != before.last + 1) {
            return false;
        }
        if (marks[std::size_t(next.first)].forward) {
            // Unless the ending holds a repeat of its own that begins with it.
            bool holdsRepeat = false;
            for (int m = next.first; m < next.last; ++m) {
                holdsRepeat = holdsRepeat || marks[std::size_t(m)].backward > 0;
            }
            if (!holdsRepeat) {
                return false;
            }
        }
        return before.passes.empty() || next.passes.empty() || next.passes.front() > before.passes.back();
    };
    for (std::size_t a = 0; a < endings.size();) {
        std::size_t b = a;
        while (b + 1 < endings.size() && sameGroup(endings[b], endings[b + 1])) {
            ++b;
        }
        bool valid = true;
        bool anyRepeat = false;
        bool afterJump = false;
        QString why;
        for (std::size_t e = a; e <= b; ++e) {
            EndingBracket &ending = endings[e];
            if (ending.passes.empty()) {
                ending.passes.push_back(int(e - a) + 1);
            }
            if (ending.label.isEmpty()) {
                ending.label = marks[std::size_t(ending.first)].endingNumber.trimmed();
                if (ending.label.isEmpty()) {
                    ending.label = joinedPasses(ending.passes);
                }
                if (!ending.label.endsWith(QLatin1Char('.'))) {
                    ending.label += QLatin1Char('.');
                }
            }
            // A repeat inside an ending is played as a repeat of its own when it
            // begins inside the ending too; one that would lead out of it cannot be.
            int innerStart = -1;
            for (int m = ending.first; m < ending.last; ++m) {
                if (marks[std::size_t(m)].forward) {
                    innerStart = m;
                }
                if (marks[std::size_t(m)].backward > 0) {
                    if (innerStart >= 0) {
                        innerForward[std::size_t(innerStart)] = 1;
                        innerBackward[std::size_t(m)] = 1;
                        innerStart = -1;
                    } else {
                        valid = false;
                        why = QStringLiteral("a repeat inside an ending");
                    }
                }
            }
            const bool closesWithRepeat = marks[std::size_t(ending.last)].backward > 0;
            anyRepeat = anyRepeat || closesWithRepeat;
            afterJump = afterJump || (closesWithRepeat && marks[std::size_t(ending.last)].backwardAfterJump);
            if (e < b && !closesWithRepeat && valid) {
                valid = false;
                why = QStringLiteral("an ending without a repeat");
            }
        }
        if (valid && !anyRepeat) {
            valid = false;
            why = QStringLiteral("an ending without a repeat");
        }
        if (valid) {
            const int group = int(lastOfGroup.size());
            lastOfGroup.push_back(int(b));
            groupAfterJump.push_back(afterJump);
            for (std::size_t e = a; e <= b; ++e) {
                groupOf[e] = group;
                endingAt[std::size_t(endings[e].first)] = int(e);
                const int last = endings[e].last;
                if (marks[std::size_t(last)].backward > 0) {
                    // A repeat that closes an ending is taken on every pass that ending names.
                    const int maxPass = endings[e].passes.back();
                    totalPasses[std::size_t(last)] = std::max(marks[std::size_t(last)].backward, maxPass + 1);
                }
            }
        } else {
            for (int m = endings[a].first; m <= endings[b].last; ++m) {
                ignoreRepeat[std::size_t(m)] = 1;
                innerForward[std::size_t(m)] = 0;
                innerBackward[std::size_t(m)] = 0;
            }
            problems << stretchName(marks, endings[a].first, endings[b].last) + QStringLiteral(": ") + why +
                            QStringLiteral(", played straight through");
        }
        a = b + 1;
    }
    for (int m = 0; m < n; ++m) {
        if (ignoreRepeat[std::size_t(m)]) {
            totalPasses[std::size_t(m)] = 0;
        } else if (totalPasses[std::size_t(m)] == 0) {
            totalPasses[std::size_t(m)] = marks[std::size_t(m)].backward;
        }
        totalPasses[std::size_t(m)] = std::min(totalPasses[std::size_t(m)], PlayOrder::maxRepeatTimes);
    }
    std::vector<char> endsEnding(std::size_t(n), 0);
    for (std::size_t e = 0; e < endings.size(); ++e) {
        if (groupOf[e] >= 0) {
            endsEnding[std::size_t(endings[e].last)] = 1;
        }
    }

    // Where the jumps lead.
    std::vector<int> segnoTarget(std::size_t(n), -1);
    std::vector<int> codaTarget(std::size_t(n), -1);
    for (int m = 0; m < n; ++m) {
        const RepeatMarks &mk = marks[std::size_t(m)];
        if (!mk.dalSegno.isEmpty()) {
            segnoTarget[std::size_t(m)] = findTarget(marks, mk.dalSegno, m, [](const RepeatMarks &r) -> const QString & {
                return r.segno;
            });
            if (segnoTarget[std::size_t(m)] < 0) {
                problems << stretchName(marks, m, m) + QStringLiteral(": dal segno without a segno, not taken");
            }
        }
        if (!mk.toCoda.isEmpty()) {
            // The coda lies after the place that leads to it.
            int target = -1;
            for (int k = m + 1; k < n && target < 0; ++k) {
                if (!marks[std::size_t(k)].coda.isEmpty() && marks[std::size_t(k)].coda == mk.toCoda) {
                    target = k;
                }
            }
            for (int k = m + 1; k < n && target < 0; ++k) {
                if (!marks[std::size_t(k)].coda.isEmpty()) {
                    target = k;
                }
            }
            codaTarget[std::size_t(m)] = target;
        }
    }

    // Play it through.
    PlayOrder order;
    order.measureCount = n;
    const std::size_t cap = std::size_t(n) * PlayOrder::maxStepsPerMeasure + 64;
    std::vector<PlayStep> &steps = order.steps;
    steps.reserve(std::size_t(n) + std::size_t(n) / 2);
    std::vector<int> count(std::size_t(n), 0);
    std::vector<int> jumpsBack(std::size_t(n), 0);
    std::vector<char> jumpTaken(std::size_t(n), 0);
    std::vector<char> codaTaken(std::size_t(n), 0);
    int pos = 0;
    int repeatStart = 0;
    int pass = 1;
    // Where the repeat around an ending's own repeat starts, kept while that one is played.
    int outerStart = -1;
    bool afterJump = false;
    bool cameBack = false;
    bool overflow = false;
    while (pos >= 0 && pos < n) {
        const int m = pos;
        const RepeatMarks &mk = marks[std::size_t(m)];
        if (innerForward[std::size_t(m)] && !cameBack) {
            // The ending's own repeat: its passes do not count as the passes the endings are chosen by.
            outerStart = repeatStart;
            repeatStart = m;
        } else if (mk.forward && !cameBack) {
            repeatStart = m;
            pass = 1;
        }
        cameBack = false;
        if (const int e = endingAt[std::size_t(m)]; e >= 0) {
            const int group = groupOf[std::size_t(e)];
            // After a da capo or dal segno the repeats are not taken again: the last ending is the one played.
            const bool play = afterJump && !groupAfterJump[std::size_t(group)]
                                  ? e == lastOfGroup[std::size_t(group)]
                                  : contains(endings[std::size_t(e)].passes, pass);
            if (!play) {
                pos = endings[std::size_t(e)].last + 1;
                continue;
            }
        }
        if (steps.size() >= cap) {
            overflow = true;
            break;
        }
        steps.push_back({m, ++count[std::size_t(m)]});

        if (afterJump && mk.fine) {
            break;
        }
        if (afterJump && codaTarget[std::size_t(m)] >= 0 && !codaTaken[std::size_t(m)]) {
            codaTaken[std::size_t(m)] = 1;
            pos = codaTarget[std::size_t(m)];
            repeatStart = pos;
            pass = 1;
            continue;
        }
        const int total = totalPasses[std::size_t(m)];
        if (innerBackward[std::size_t(m)] && outerStart >= 0) {
            if (total > 0 && (!afterJump || mk.backwardAfterJump) && jumpsBack[std::size_t(m)] + 1 < total) {
                ++jumpsBack[std::size_t(m)];
                pos = repeatStart;
                cameBack = true;
                continue;
            }
            jumpsBack[std::size_t(m)] = 0;
            repeatStart = outerStart;
            outerStart = -1;
            pos = m + 1;
            continue;
        }
        if (total > 0 && (!afterJump || mk.backwardAfterJump)) {
            if (jumpsBack[std::size_t(m)] + 1 < total) {
                ++jumpsBack[std::size_t(m)];
                ++pass;
                pos = repeatStart;
                cameBack = true;
                continue;
            }
            // The last pass goes on; a later repeat without its own start comes back to here.
            jumpsBack[std::size_t(m)] = 0;
            repeatStart = m + 1;
            pass = 1;
        } else if (endsEnding[std::size_t(m)]) {
            repeatStart = m + 1;
            pass = 1;
        }
        if (mk.daCapo && !jumpTaken[std::size_t(m)]) {
            jumpTaken[std::size_t(m)] = 1;
            afterJump = true;
            pos = repeatStart = 0;
            pass = 1;
            continue;
        }
        if (segnoTarget[std::size_t(m)] >= 0 && !jumpTaken[std::size_t(m)]) {
            jumpTaken[std::size_t(m)] = 1;
            afterJump = true;
            pos = repeatStart = segnoTarget[std::size_t(m)];
            pass = 1;
            continue;
        }
        pos = m + 1;
    }
    if (overflow) {
        problems << QStringLiteral("the repeats lead to more than %1 steps, the whole score played straight through")
                        .arg(cap);
        PlayOrder plain = PlayOrder::straight(n);
        plain.endings = std::move(endings);
        plain.problems = problems.join(QStringLiteral("; "));
        return plain;
    }
    order.endings = std::move(endings);
    order.problems = problems.join(QStringLiteral("; "));
    order.index();
    return order;
}

PlayOrder playOrderOf(const Score &score)
{
    if (score.parts.empty() || !score.parts.front()) {
        return PlayOrder();
    }
    // Most scores have no marks at all: they play straight through without gathering any.
    const auto hasMarks = [](const auto &part) {
        return part && std::any_of(part->measures.begin(), part->measures.end(), [](const auto &m) {
                   return m->leftBarLine || m->rightBarLine || m->jumps;
               });
    };
    if (std::none_of(score.parts.begin(), score.parts.end(), hasMarks)
        && std::none_of(score.accompaniment.begin(), score.accompaniment.end(), hasMarks)) {
        return PlayOrder::straight(int(score.parts.front()->measures.size()));
    }
    PlayOrder order = playOrderFrom(repeatMarksOf(score));
    if (!order.problems.isEmpty()) {
        logLine(QStringLiteral("playOrder : ") + order.problems);
    }
    return order;
}

QString passOrdinal(int pass)
{
    const int lastTwo = pass % 100;
    const char *suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (pass % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return QString::number(pass) + QLatin1String(suffix);
}
