/*
 * Folds case with ICU's full default folding rather than lower-casing, so "ß" matches "ss" and a
 * folded string can be longer than its source.
 */
#include "zip_service/casefold.h"

#include <unicode/unistr.h>
#include <unicode/uchar.h>

namespace zip_service {

QString case_fold(const QString& text)
{
    icu::UnicodeString folded(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    return QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length());
}

bool folded_ends_with(const QString& text, const QString& suffix)
{
    return case_fold(text).endsWith(case_fold(suffix));
}

}  // namespace zip_service
