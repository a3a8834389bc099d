#pragma once
// The labels that tell a score's parts apart wherever the singer picks a part or
// finds one in a file name. A part keeps its own label where no other part has
// it, so tracks and lists of scores with distinct part names stay as they were;
// parts that share a name (two "MusicXML Part" of one score) are labelled by the
// voice the program recognised in them.
#include <QString>
#include <QStringList>

#include <vector>

class Part;

// The label a part is listed under before any other part is looked at: its name, else its
// voice name, else its id.
QString ownPartLabel(const Part &part);

// The label of each part (same order as parts; null parts get ""): its base label where no other
// part here has it (case aside); otherwise its fixed column's voice label when that differs from the
// shared one, else its voice group ("Tenor", in the language shown); a label still shared is
// numbered "(2)", "(3)".. from the second part on. baseLabels defaults to ownPartLabel of each.
QStringList distinctPartLabels(const std::vector<const Part *> &parts, const QStringList &baseLabels = {});
