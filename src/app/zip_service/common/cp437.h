#pragma once

// ZIP names without the UTF-8 flag are code page 437. ICU decodes them, the same on every
// platform: Qt's own converters know that code page only where Qt was built with ICU.

#include <QByteArray>
#include <QString>

struct UConverter;

namespace zip_service {

// One converter for a whole job: opening one per name costs more than the decoding.
class Cp437Decoder {
public:
    Cp437Decoder();
    ~Cp437Decoder();
    Cp437Decoder(const Cp437Decoder&) = delete;
    Cp437Decoder& operator=(const Cp437Decoder&) = delete;

    QString decode(const QByteArray& bytes);

private:
    UConverter* converter_ = nullptr;
};

}  // namespace zip_service
