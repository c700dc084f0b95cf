/*
 * Turns an archive member's name into a path under the output folder, or throws. The name is first
 * judged alone, as text; only then may_pass_a_link decides whether its components must go through
 * the tree's resolve, where no result means refusal. DestinationRule::check stops at the verdict
 * and returns the components, destination returns the path, and _safe_destination builds a tree
 * and a rule for a single name.
 */
#include "extract/extract_internal.h"

#include "extract/destination_rule.h"
#include "extract/windows_names.h"
#include "extract/output_tree.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QStringList>

#include <filesystem>
#include <system_error>

namespace zip_service {

namespace {

[[noreturn]] void refuse_unsafe(const QString& member_name)
{
    throw InvalidInputError(QStringLiteral("안전하지 않은 압축 경로입니다:\n") + member_name);
}

// Steps that look at the name alone: its components, or a refusal.
QStringList member_components(const QString& member_name)
{
    if (member_name.contains(QChar(0)))
        throw InvalidInputError(QStringLiteral("압축 파일에 잘못된 경로가 포함되어 있습니다."));
    QString name = member_name;
    // Must precede the checks below, so that "\x" and "..\x" are refused like "/x" and "../x".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Refuses "C:x" as well as "C:/x".
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).unicode() < 128 && name.at(0).isLetter())
        refuse_unsafe(member_name);
    if (name.startsWith(QLatin1Char('/')))
        refuse_unsafe(member_name);
    QStringList components;
    // "a//b/./c" gives a, b, c; "./" gives no components, which stands for the base itself.
    for (const QString& component : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".."))
            refuse_unsafe(member_name);
        if (component != QLatin1String("."))
            components << component;
    }
    check_platform_names(components, member_name);
    return components;
}

}  // namespace

QString _safe_destination(const QString& base_directory, const QString& member_name)
{
    const QStringList components = member_components(member_name);
    const QString base = normalize_path(base_directory);
    std::error_code error;
    // With no base directory on disk, the path is joined from the name alone; the error argument
    // keeps is_directory from throwing.
    if (components.isEmpty() || !std::filesystem::is_directory(to_fs_path(base), error))
        return components.isEmpty() ? base : join_path(base, components.join(QLatin1Char('/')));
    const OutputTree tree(base);
    return DestinationRule(&tree).destination(member_name);
}

QStringList DestinationRule::check(const QString& member_name)
{
    const QStringList components = member_components(member_name);
    // Without a tree, only the name is judged.
    if (tree_ && !components.isEmpty() && may_pass_a_link(components) && !tree_->resolve(components))
        refuse_outside(member_name);
    return components;
}

QString DestinationRule::destination(const QString& member_name)
{
    const QStringList components = member_components(member_name);
    // Unlike check, this needs tree_ to be set.
    if (components.isEmpty())
        return tree_->base();
    if (!may_pass_a_link(components))
        return join_path(tree_->base(), components.join(QLatin1Char('/')));  // resolving changes nothing
    const std::optional<QString> resolved = tree_->resolve(components);
    if (!resolved)
        refuse_outside(member_name);
    return *resolved;
}

}  // namespace zip_service
