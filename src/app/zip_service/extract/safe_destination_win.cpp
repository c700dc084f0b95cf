#include "extract/destination_rule.h"

namespace zip_service {

// The platform's own reading of names needs the full resolution.
bool DestinationRule::may_pass_a_link(const QStringList&)
{
    return true;
}

}  // namespace zip_service
