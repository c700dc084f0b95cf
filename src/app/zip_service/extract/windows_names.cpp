/*
 * Sorts one path component into the first kind of Windows name trouble it shows, by string tests
 * alone; the device test works on a normalised copy, the later ones on the component as given.
 */
#include "extract/windows_names.h"

namespace zip_service {

namespace {

// "con .txt" is reduced to "CON"; without a dot, indexOf gives -1 and left(-1) keeps the whole
// string.
bool is_device_name(QString base)
{
    // Windows ignores what follows the first dot, and spaces before it.
    base = base.left(base.indexOf(QLatin1Char('.'))).trimmed().toUpper();
    static const QStringList kPlain = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                       QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kPlain.contains(base))
        return true;
    if (base.size() != 4 || !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar number = base.at(3);
    return (number >= QLatin1Char('0') && number <= QLatin1Char('9')) || number == QChar(0x00B9) ||
        number == QChar(0x00B2) || number == QChar(0x00B3);
}

}  // namespace

WindowsNameProblem windows_name_problem(const QString& component)
{
    // The order decides between overlapping problems: "nul.a:b" is Device, not Stream.
    if (is_device_name(component))
        return WindowsNameProblem::Device;
    if (component.contains(QLatin1Char(':')))
        return WindowsNameProblem::Stream;
    for (const QChar c : component) {
        if (c.unicode() < 32 || QStringLiteral("<>\"|?*").contains(c))
            return WindowsNameProblem::Invalid;
    }
    // "." and ".." also end up here; an empty component passes as None.
    if (component.endsWith(QLatin1Char('.')) || component.endsWith(QLatin1Char(' ')))
        return WindowsNameProblem::Invalid;
    return WindowsNameProblem::None;
}

}  // namespace zip_service
