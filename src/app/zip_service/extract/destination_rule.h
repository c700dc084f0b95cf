#pragma once

#include "extract/output_tree.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace zip_service {

// The destination rule for the entries of one job, below one output tree. The name is
// judged by itself first (NUL, drive, absolute, ".."); then, only where a link stands on the
// way, by where the links on disk lead. The folders already known to be real (no link) are
// remembered, so that an entry costs one lookup instead of a walk of its whole path.
class DestinationRule {
public:
    // Without a tree only the name is judged: nothing is on disk to lead elsewhere.
    explicit DestinationRule(const OutputTree* tree) : tree_(tree) { }

    // The name's components (backslashes and slashes separate them, "." dropped), once the
    // name passed every step; refusals raise InvalidInputError.
    QStringList check(const QString& member_name);
    // The resolved destination that the name leads to (the output folder itself for an
    // empty name).
    QString destination(const QString& member_name);

private:
    bool may_pass_a_link(const QStringList& components);

    const OutputTree* tree_;
    QSet<QString> real_folders_;  // relative paths checked to be folders, not links
};

}  // namespace zip_service
