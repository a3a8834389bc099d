#pragma once
// Telling a web address from a local path, the one rule every way in (the
// URL list, the command line, a drop, the loader, pictures) follows: only
// "http://" and "https://" make an address, in any case, since a scheme is
// case-insensitive while a file name that merely starts with "http" is a file.
#include <QString>

// Whether location is a web address: it starts with "http://" or "https://" in any case.
// Inline: the loader and the reading code built on their own use it without this module.
inline bool isWebAddress(const QString &location)
{
    return location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Where a score is read from, as it is remembered: a local path made absolute
// (the next start may run from another folder), a file URL as its local path,
// a web address and a resource path (":/...") unchanged, the address's case
// kept; "" stays "". Never fails.
QString normalisedScoreLocation(const QString &location);
