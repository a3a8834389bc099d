#pragma once
// What a singer is told when a score does not open: one short sentence in the
// language shown, saying what went wrong and what to do. The loader's own text,
// a chain of its inner steps, stays for the log and the "Details" button.
#include <QString>

// The sentence for a failed load whose loader text is detail; a detail it does not
// recognise gives the general "could not be read" sentence. Never fails.
QString scoreFailureSentence(const QString &detail);
