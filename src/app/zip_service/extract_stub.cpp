/*
 * Extraction entry point that ignores its arguments and throws InvalidInputError on each call.
 */
#include "extract.h"
#include "errors.h"

namespace zip_service {

void extract_archive(const QString&, const QString&, const ProgressCallback&)
{
    throw InvalidInputError(QStringLiteral("not implemented"));
}

}  // namespace zip_service
