#pragma once

#include <QSet>
#include <QString>

namespace zip_service {

// The top-level name of a source inside one archive, unique without regard to case
// among used_names (folded names; the result's folded form is added).
QString _unique_root_name(const QString& name, QSet<QString>& used_names);

}  // namespace zip_service
