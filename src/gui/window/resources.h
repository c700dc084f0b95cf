#pragma once

#include <QString>

// The optional image files live under assets/ in one resource base directory.
struct Resources {
    QString base_directory;

    QString resource_path(const QString& relative) const;
    QString assets_dir() const { return resource_path(QStringLiteral("assets")); }
    QString app_icon() const { return assets_dir() + QStringLiteral("/app_icon.png"); }
    QString logo_icon() const { return assets_dir() + QStringLiteral("/logo_mark.png"); }
};

// Installed builds carry assets in <prefix>/share/morvanezip (or beside the executable,
// as a Windows package does); a run from the build tree uses the source tree's assets.
Resources locate_resources(const QString& executable_directory);
