#pragma once

#include <QString>

namespace zip_service {

// Full Unicode case folding (ß becomes ss), unlike QString::toCaseFolded.
QString case_fold(const QString& text);

// Whether text ends with suffix when both are case-folded.
bool folded_ends_with(const QString& text, const QString& suffix);

}  // namespace zip_service
