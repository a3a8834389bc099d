#pragma once
// What the score reader's files share: raising an error text, a number as
// text and finding a recognised text among the texts of an enumeration.
#include "core/reading/music_xml.h"

#include <QString>

#include <array>
#include <cstddef>
#include <stdexcept>

namespace scorereading {

[[noreturn]] inline void raise(const QString &text) { throw std::runtime_error(text.toStdString()); }

inline QString num(int v) { return QString::number(v); }

// The value at the position of text among texts; unknown when it is not there.
template <typename E, size_t N>
E lookup(const std::array<const char *, N> &texts, const char *text, E unknown)
{
    for (size_t i = 0; i < N; ++i) {
        if (texts[i][0] == text[0] && xmlSameText(texts[i], text)) {
            return static_cast<E>(i);
        }
    }
    return unknown;
}

} // namespace scorereading
