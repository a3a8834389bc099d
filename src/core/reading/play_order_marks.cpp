/*
 * Reads the marks that shape the order of play into a measure. readBarLineOrderMarks puts a bar
 * line's ending number and text and its repeat times and after-jump into the BarLine, and its
 * segno and coda signs into the measure's JumpMarks. readJumpMarks reads the jump attributes of a
 * sound element, or of a direction's sound children, and reads that direction's signs and words
 * only when no jump attribute was found. Every mark goes through jumpsOf, so a measure that has no
 * mark keeps a null jumps.
 */
#include "core/reading/play_order_marks.h"

#include "core/model/music_model.h"
#include "core/reading/music_xml.h"

#include <QRegularExpression>

namespace {

// Makes the measure's JumpMarks on the first mark met, so measures without marks never allocate
// one.
JumpMarks &jumpsOf(Measure &measure)
{
    if (!measure.jumps) {
        measure.jumps = std::make_unique<JumpMarks>();
    }
    return *measure.jumps;
}

// A name given by a sound attribute ("segno", "coda1"); "yes" and "" stand for the one unnamed sign.
QString markName(const char *value, const char *fallback)
{
    // Case and blanks do not matter: " YES " gives the fallback, while " coda2 " gives "coda2".
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ? QString::fromUtf8(fallback)
                                                                                          : text;
}

// Many files say their jumps only in words. Only a text that is a whole jump
// instruction counts ("D.C. al Fine", "Fine", "To Coda"), not a sentence that holds one.
void readJumpWords(const QString &words, Measure &measure)
{
    const QString text = words.simplified();
    // simplified() runs before the length test, so "D.C.   al  Fine" becomes "D.C. al Fine" (12
    // characters) and is tested. Anything over 40 characters is taken as prose and never reaches
    // the patterns.
    if (text.isEmpty() || text.size() > 40) {
        return;
    }
    // Each pattern is anchored at both ends and accepts "D.C.", "DC", "Da Capo" and "D.C. al
    // Coda", each with an optional final dot.
    static const QRegularExpression daCapo(QStringLiteral("^(d\\.\\s*c\\.?|da\\s+capo)(\\s+al\\s+(fine|coda))?\\.?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dalSegno(
        QStringLiteral("^(d\\.\\s*s\\.?|dal\\s+segno)(\\s+al\\s+(fine|coda))?\\.?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fine(QStringLiteral("^fine\\.?$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression toCoda(QStringLiteral("^(to|al)\\s+coda\\.?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression coda(QStringLiteral("^coda\\.?$"), QRegularExpression::CaseInsensitiveOption);
    if (daCapo.match(text).hasMatch()) {
        jumpsOf(measure).daCapo = true;
    } else if (dalSegno.match(text).hasMatch()) {
        JumpMarks &marks = jumpsOf(measure);
        // Words never replace a name that a sound attribute or earlier words already gave this
        // measure.
        if (marks.dalSegno.isEmpty()) {
            marks.dalSegno = QStringLiteral("segno");
        }
    } else if (fine.match(text).hasMatch()) {
        jumpsOf(measure).fine = true;
    } else if (toCoda.match(text).hasMatch()) {
        JumpMarks &marks = jumpsOf(measure);
        if (marks.toCoda.isEmpty()) {
            marks.toCoda = QStringLiteral("coda");
        }
    } else if (coda.match(text).hasMatch()) {
        // A bare "Coda" in words names the coda. Sign elements only add to codaSigns.
        JumpMarks &marks = jumpsOf(measure);
        if (marks.coda.isEmpty()) {
            marks.coda = QStringLiteral("coda");
        }
    }
}

// Reads the jump attributes of a <sound> element; true when it had one.
bool readSoundAttributes(pugi::xml_node sound, Measure &measure)
{
    bool any = false;
    forEachAttribute(sound, [&](const char *name, const char *value) {
        // A dacapo="no" attribute still counts as a jump attribute, so it silences the signs and
        // words of its direction.
        any = any || xmlNameIs(name, "segno") || xmlNameIs(name, "coda") || xmlNameIs(name, "tocoda") ||
              xmlNameIs(name, "dalsegno") || xmlNameIs(name, "dacapo") || xmlNameIs(name, "fine");
        if (xmlNameIs(name, "segno")) {
            jumpsOf(measure).segno = markName(value, "segno");
        } else if (xmlNameIs(name, "coda")) {
            jumpsOf(measure).coda = markName(value, "coda");
        } else if (xmlNameIs(name, "tocoda")) {
            jumpsOf(measure).toCoda = markName(value, "coda");
        } else if (xmlNameIs(name, "dalsegno")) {
            jumpsOf(measure).dalSegno = markName(value, "segno");
        } else if (xmlNameIs(name, "dacapo")) {
            // Only "no" (trimmed, in any case) leaves daCapo unset. Any other value, "" included,
            // sets it.
            if (QString::fromUtf8(value).trimmed().compare(QLatin1String("no"), Qt::CaseInsensitive) != 0) {
                jumpsOf(measure).daCapo = true;
            }
        } else if (xmlNameIs(name, "fine")) {
            // fine sets the flag whatever its value.
            jumpsOf(measure).fine = true;
        }
    });
    return any;
}

} // namespace

void readBarLineOrderMarks(pugi::xml_node barline, BarLine &bar, Measure &measure)
{
    forEachChildElement(barline, [&](pugi::xml_node c) {
        const char *name = xmlLocalName(c);
        if (xmlNameIs(name, "ending")) {
            if (const char *number = xmlAttributeValue(c, "number")) {
                bar.endingNumber = QString::fromUtf8(number).trimmed();
            }
            bar.endingText = xmlText(c).simplified();
        } else if (xmlNameIs(name, "repeat")) {
            if (const char *times = xmlAttributeValue(c, "times")) {
                // Negative or unreadable times give 0, and "3" gives 3. Without the attribute,
                // repeatTimes keeps whatever it had.
                bar.repeatTimes = std::max(0, parseXmlInteger(times).value_or(0));
            }
            if (const char *after = xmlAttributeValue(c, "after-jump")) {
                // Unlike dacapo, only an exact lower-case "yes" counts here.
                bar.repeatAfterJump = QString::fromUtf8(after).trimmed() == QLatin1String("yes");
            }
        } else if (xmlNameIs(name, "segno")) {
            jumpsOf(measure).segno = QStringLiteral("segno");
        } else if (xmlNameIs(name, "coda")) {
            // A coda sign element is counted rather than named; only the coda attribute below sets
            // the name.
            jumpsOf(measure).codaSigns += 1;
        }
    });
    // A barline may carry the same marks as attributes.
    if (const char *segno = xmlAttributeValue(barline, "segno")) {
        // The attributes are read after the children, so a named segno attribute overrides the
        // plain "segno" that a child sign wrote.
        jumpsOf(measure).segno = markName(segno, "segno");
    }
    if (const char *coda = xmlAttributeValue(barline, "coda")) {
        jumpsOf(measure).coda = markName(coda, "coda");
    }
}

void readJumpMarks(pugi::xml_node element, Measure &measure)
{
    // A sound element given directly has only attributes to read and no words.
    if (xmlNameIs(xmlLocalName(element), "sound")) {
        readSoundAttributes(element, measure);
        return;
    }
    bool sounded = false;
    forEachChildElement(element, [&](pugi::xml_node c) {
        // Every sound child is read, even after one has already reported a jump.
        if (xmlNameIs(xmlLocalName(c), "sound") && readSoundAttributes(c, measure)) {
            sounded = true;
        }
    });
    // What the sound element said is what is played; signs and words only speak where it is silent.
    if (sounded) {
        return;
    }
    forEachChildElement(element, [&](pugi::xml_node c) {
        if (!xmlNameIs(xmlLocalName(c), "direction-type")) {
            return;
        }
        // Only segno, coda and words count inside a direction-type. Other kinds, such as dynamics,
        // are skipped.
        forEachChildElement(c, [&](pugi::xml_node t) {
            const char *kind = xmlLocalName(t);
            if (xmlNameIs(kind, "segno")) {
                jumpsOf(measure).segno = QStringLiteral("segno");
            } else if (xmlNameIs(kind, "coda")) {
                jumpsOf(measure).codaSigns += 1;
            } else if (xmlNameIs(kind, "words")) {
                readJumpWords(xmlText(t), measure);
            }
        });
    });
}
