/*
 * Gives each part a label that tells it apart from the other parts of the same list, in three
 * passes over parallel lists. First each part takes its base label, from baseLabels or
 * ownPartLabel. Then a part whose base label is shared (case aside) switches to its simplified
 * voice name, if that name is free, or else to its voice group. Last, a label that an earlier part
 * still holds is numbered, so the first holder keeps it plain.
 */
#include "core/model/part_labels.h"

#include "core/model/music_model.h"
#include "core/dictionary/dictionary.h"

namespace {

bool samePartLabel(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Counts the case-insensitive matches among the first upTo labels only, and never reads past the
// list's end. With upTo = i, only the parts before i are counted.
int partLabelUses(const QStringList &labels, const QString &label, qsizetype upTo)
{
    int uses = 0;
    for (qsizetype i = 0; i < upTo && i < labels.size(); ++i) {
        uses += samePartLabel(labels[i], label) ? 1 : 0;
    }
    return uses;
}

// The voice group the program heard in the part, as the settings page names the four voices; "" for others.
QString partVoiceGroupLabel(const Part &part)
{
    switch (part.instrument) {
    case Instrument::soprano:
        return shownVoiceName(0);
    case Instrument::alt:
        return shownVoiceName(1);
    case Instrument::tenor:
        return shownVoiceName(2);
    case Instrument::basso:
        return shownVoiceName(3);
    default:
        return {};
    }
}

} // namespace

QString ownPartLabel(const Part &part)
{
    // The part name comes first, then the voice name, then the id. An empty name falls through to
    // the next one.
    return !part.partName.isEmpty() ? part.partName : !part.voiceName.isEmpty() ? part.voiceName : part.id;
}

QStringList distinctPartLabels(const std::vector<const Part *> &parts, const QStringList &baseLabels)
{
    QStringList base;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Where baseLabels is shorter than parts, the remaining parts take their own label. A null
        // part gets "".
        base << (qsizetype(i) < baseLabels.size() ? baseLabels[qsizetype(i)]
                 : parts[i]                       ? ownPartLabel(*parts[i])
                                                  : QString());
    }
    QStringList labels = base;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const Part *part = parts[std::size_t(i)];
        // Only parts whose base label appears at least twice are relabelled.
        if (!part || partLabelUses(base, base[i], base.size()) < 2) {
            continue;
        }
        const QString fixed = part->voiceName.simplified();
        const QString group = partVoiceGroupLabel(*part);
        // The voice name is taken only if it differs from the shared label and no base label
        // already uses it. Otherwise, with no voice group either, the shared label stays for the
        // numbering pass.
        if (!fixed.isEmpty() && !samePartLabel(fixed, base[i]) && partLabelUses(base, fixed, base.size()) == 0) {
            labels[i] = fixed;
        } else if (!group.isEmpty()) {
            labels[i] = group;
        }
    }
    // Two parts of one voice, or a voice label another part is named: numbered from the second on.
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // Only earlier labels are counted, so the first holder keeps its label: "Tenor", "Tenor",
        // "Tenor" become "Tenor", "Tenor (2)", "Tenor (3)".
        if (!parts[std::size_t(i)] || partLabelUses(labels, labels[i], i) == 0) {
            continue;
        }
        const QString shared = labels[i];
        for (int n = 2;; ++n) {
            const QString numbered = QStringLiteral("%1 (%2)").arg(shared).arg(n);
            // The whole list is checked, so a part already named "Tenor (2)" pushes the next
            // number on to "(3)".
            if (partLabelUses(labels, numbered, labels.size()) == 0) {
                labels[i] = numbered;
                break;
            }
        }
    }
    return labels;
}
