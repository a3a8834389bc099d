// The accompaniment: the parts no singer sings (piano, organ, continuo,
// strings) are kept beside the voices. They are read with the same reader as
// the voices, so their rhythm, backups, chords, voices, repeats and tempo come
// out alike; they are never drawn.
#include "core/reading/score_reader.h"

#include "core/base/logging.h"
#include "core/reading/music_xml.h"

#include <array>
#include <cstring>

namespace {

// The score-part entry of the part list with this id; a null node when there is none.
pugi::xml_node accompanimentScorePart(pugi::xml_node root, const char *id)
{
    const pugi::xml_node list = xmlFirstChild(root, "part-list");
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && xmlIsNamed(c, "score-part") && std::strcmp(c.attribute("id").value(), id) == 0) {
            return c;
        }
    }
    return {};
}

// Whether a name (lower case) names an instrument without a pitch to play on the piano.
bool namesPercussion(const QString &lowerName)
{
    // Stems in the languages the program speaks and those scores are written in.
    static const std::array<const char *, 14> stems = {"timp",   "pauk",     "percus",  "drum",     "schlagzeug",
                                                       "batterie", "tambour", "cymbal", "triang",  "slagverk",
                                                       "trommel", "caisse",   "timbal", "becken"};
    for (const char *stem : stems) {
        if (lowerName.contains(QLatin1String(stem))) {
            return true;
        }
    }
    return false;
}

// Whether the part list's entry plays it on the percussion channel (MIDI channel 10) or as unpitched sounds.
bool playedAsPercussion(pugi::xml_node scorePart)
{
    bool found = false;
    forEachChildElement(scorePart, [&](pugi::xml_node c) {
        if (!xmlIsNamed(c, "midi-instrument")) {
            return;
        }
        const std::string channel = xmlTextUtf8(xmlFirstChild(c, "midi-channel"));
        if (parseXmlInteger(channel.c_str()).value_or(0) == 10 || xmlFirstChild(c, "midi-unpitched")) {
            found = true;
        }
    });
    return found;
}

// Whether a part read into the accompaniment can never sound on the piano: a percussion
// clef, a percussion channel, a percussion name, or not one pitched note.
bool soundsWithoutPitch(const Part &part, pugi::xml_node scorePart)
{
    if (namesPercussion(part.partName.toLower()) || namesPercussion(part.partAbbreviation.toLower())
        || (scorePart && playedAsPercussion(scorePart))) {
        return true;
    }
    bool pitched = false;
    for (const auto &m : part.measures) {
        if (m->attributes && m->attributes->clefSign.compare(QLatin1String("percussion"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        for (const auto &n : m->notes) {
            pitched = pitched || (!n->isRest && !n->isUnpitched && n->pitch);
        }
    }
    return !pitched;
}

} // namespace

void ScoreReader::readAccompaniment(pugi::xml_node root,
                                    std::vector<std::pair<pugi::xml_node, std::unique_ptr<Part>>> &instrumental)
{
    // A score without a voice is refused as it always was: its instruments are not even read.
    if (score.parts.empty()) {
        return;
    }
    for (auto &[element, read] : instrumental) {
        std::unique_ptr<Part> part = std::move(read);
        if (!part) {
            // The note spacing of the drawn staves follows the voices' notes alone.
            const auto counted = score.noteTypeCount;
            part = std::make_unique<Part>();
            // A chord's first note never joins the last note of the part before.
            lastNote = nullptr;
            try {
                readPart(element, *part, voiceOfPart(root, element));
            } catch (const std::exception &e) {
                score.noteTypeCount = counted;
                // What the part left open points into it.
                openTieParts.clear();
                openSlurParts.clear();
                openBeams.clear();
                logLine(QStringLiteral("Score.parseXml : the accompaniment part ") + xmlStringAttribute(element, "id")
                        + QStringLiteral(" is left out: ") + QString::fromUtf8(e.what()));
                continue;
            }
            score.noteTypeCount = counted;
        }
        part->instrument = Instrument::instrumental;
        part->voiceName = part->partName;
        const QByteArray id = part->id.toUtf8();
        part->percussion = soundsWithoutPitch(*part, accompanimentScorePart(root, id.constData()));
        score.accompaniment.push_back(std::move(part));
    }
    lastNote = nullptr;
    // Numbered on after the voices, so what is kept per part (ties sounding on) never mixes them up.
    for (std::size_t k = 0; k < score.accompaniment.size(); ++k) {
        score.accompaniment[k]->partIndex = static_cast<int>(score.parts.size() + k);
    }
}
