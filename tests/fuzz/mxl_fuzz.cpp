// Arbitrary bytes as the content of a .mxl file: the archive reader, the
// choice of the score entry, the refusal limits and the decoding. A failure
// must be a std::exception with a text, never a crash, a hang or a leak.
#include "core/files/file_handling.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const QString text = unpackMxlContent(bytes, QStringLiteral("fuzz/score.mxl"));
        (void)text.size();
    } catch (const std::exception &) {
    }
    return 0;
}
