#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace zip_service {

// The destination rule for the entries of one job, below one resolved output folder. Gives
// what _safe_destination gives, but remembers the folders already known to be real (no link),
// so that an entry costs one lookup instead of resolving its whole path again.
class DestinationRule {
public:
    explicit DestinationRule(QString resolved_base) : base_(std::move(resolved_base)) { }

    QString destination(const QString& member_name);

private:
    bool may_pass_a_link(const QStringList& components);

    QString base_;
    QSet<QString> real_folders_;  // relative paths checked to be folders, not links
};

}  // namespace zip_service
