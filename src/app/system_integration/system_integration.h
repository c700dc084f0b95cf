#pragma once

namespace system_integration {
}  // namespace system_integration
