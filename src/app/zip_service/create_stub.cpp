/*
 * Answers every call to create_archive with an InvalidInputError, without looking at the
 * arguments.
 */
#include "create.h"
#include "errors.h"

namespace zip_service {

QString create_archive(const QStringList&, const QString&, const QString&, const ProgressCallback&)
{
    throw InvalidInputError(QStringLiteral("not implemented"));
}

}  // namespace zip_service
