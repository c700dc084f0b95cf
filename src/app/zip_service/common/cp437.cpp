#include "common/cp437.h"

#include <unicode/ucnv.h>

namespace zip_service {

Cp437Decoder::Cp437Decoder()
{
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open("ibm-437", &status);
    if (U_FAILURE(status))
        converter_ = nullptr;
}

Cp437Decoder::~Cp437Decoder()
{
    if (converter_)
        ucnv_close(converter_);
}

QString Cp437Decoder::decode(const QByteArray& bytes)
{
    if (!converter_)
        return QString::fromLatin1(bytes);
    // An empty string has no storage of its own to write a terminator into.
    if (bytes.isEmpty())
        return QString();
    // Every byte is one character of the Basic Multilingual Plane; no room for a terminator
    // is given, so ICU reports that it wrote none.
    QString text(bytes.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter_, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return QString::fromLatin1(bytes);
    text.truncate(length);
    return text;
}

}  // namespace zip_service
