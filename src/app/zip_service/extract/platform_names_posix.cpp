#include "extract/windows_names.h"

namespace zip_service {

// Every name is a plain name here.
void check_platform_names(const QStringList&, const QString&) { }

}  // namespace zip_service
