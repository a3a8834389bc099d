#pragma once
// Whether a text typed on the MusicXML text page is well-formed XML, and if not,
// what is wrong and where, in words the singer reads before anything is written.
#include <QString>

#include <optional>

// The first thing that keeps a text from being well-formed XML.
struct XmlTextProblem {
    QString words;      // what is wrong, in the language shown
    int line = 0;       // where, counted from 1
    int column = 0;     // characters into that line, counted from 1
    QString parserText; // the parser's own description, for the log
};

// The text's first problem as XML read by the program's parser (one document element, nothing
// but markup and blanks outside it); nothing when it is well-formed. Never fails.
std::optional<XmlTextProblem> xmlTextProblem(const QString &text);
