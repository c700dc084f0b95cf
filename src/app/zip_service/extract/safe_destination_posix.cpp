// Where names are bytes and links are the system's, a name that passes no link needs no
// resolving: most entries are decided by a walk of lstat calls over folders already known.

#include "extract/destination_rule.h"

#include "extract/output_tree.h"
#include "zip_service/paths.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace zip_service {

bool DestinationRule::may_pass_a_link(const QStringList& components)
{
    QString relative;
    for (qsizetype i = 0; i < components.size(); ++i) {
        relative = i == 0 ? components.at(0) : relative + QLatin1Char('/') + components.at(i);
        const bool last = i + 1 == components.size();
        if (!last && real_folders_.contains(relative))
            continue;
        struct stat status { };
        const QByteArray path = encode_path(join_path(tree_->base(), relative));
        if (::lstat(path.constData(), &status) != 0) {
            // Nothing further exists: no link either. Nor under a name too long for the file
            // system (the path itself being short), which the write then refuses, naming it.
            const bool long_name = errno == ENAMETOOLONG && path.size() < PATH_MAX;
            return errno != ENOENT && errno != ENOTDIR && !long_name;
        }
        if (S_ISLNK(status.st_mode))
            return true;
        if (last)
            return false;
        if (!S_ISDIR(status.st_mode))
            return false;  // a file where a folder belongs: the write fails on it
        // Only a cache: an archive of a million folders must not keep a million names.
        constexpr qsizetype kMostRememberedFolders = 16384;
        if (real_folders_.size() >= kMostRememberedFolders)
            real_folders_.clear();
        real_folders_.insert(relative);
    }
    return false;
}

}  // namespace zip_service
