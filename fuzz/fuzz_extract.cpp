// Arbitrary bytes as an archive: extraction may fail, but must never create anything
// outside its output folder, nor anything there but folders and regular files.

#include "zip_service/zip_service.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The folders that each run shares. The neighbour is made empty and must stay so, which exposes an
// archive that climbs out of the output folder.
struct Workspace {
    QTemporaryDir root;
    fs::path archive;
    fs::path output;
    fs::path neighbour;

    Workspace()
    {
        if (!root.isValid())
            std::abort();
        const fs::path base(root.path().toStdString());
        archive = base / "input.bin";
        output = base / "out" / "here";
        neighbour = base / "neighbour";
        fs::create_directories(neighbour);
    }
};

// Built on the first call, after the locale is set, and kept until the process ends. Runs
// therefore reuse the same paths, and each must remove its output.
Workspace& workspace()
{
    static Workspace* instance = [] {
        zip_service::ensure_utf8_locale();
        return new Workspace();
    }();
    return *instance;
}

void fail(const char* what, const fs::path& path)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s: %s\n", what, path.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Workspace& w = workspace();
    {
        // The inner scope closes the file, so all bytes are written out before extraction opens
        // it.
        QFile file(QString::fromStdString(w.archive.string()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        // A failed extraction is no finding, but the checks below still run on whatever it left
        // behind. A percentage out of range aborts, which the catch cannot swallow.
        zip_service::extract_archive(QString::fromStdString(w.archive.string()),
                                     QString::fromStdString(w.output.string()), [](int percent) {
                                         if (percent < 0 || percent > 100)
                                             std::abort();
                                     });
    } catch (const std::exception&) {
    }

    // Outside the output folder: only the input, the output's parent and the untouched neighbour.
    const fs::path base(w.root.path().toStdString());
    for (const fs::directory_entry& entry : fs::directory_iterator(base)) {
        const fs::path name = entry.path().filename();
        if (name != "input.bin" && name != "out" && name != "neighbour")
            fail("created outside", entry.path());
    }
    if (!fs::is_empty(w.neighbour))
        fail("wrote into neighbour", w.neighbour);
    for (const fs::directory_entry& entry : fs::directory_iterator(base / "out")) {
        if (entry.path().filename() != "here")
            fail("created beside the output folder", entry.path());
    }
    // symlink_status looks at the entry itself. Following links would miss a dangling one at the
    // output path.
    if (fs::exists(fs::symlink_status(w.output))) {
        for (auto it = fs::recursive_directory_iterator(w.output); it != fs::recursive_directory_iterator(); ++it) {
            // Not following links matters here as well: a link to a regular file would otherwise
            // pass as one.
            const fs::file_status status = it->symlink_status();
            if (!fs::is_regular_file(status) && !fs::is_directory(status))
                fail("made something other than a file or folder", it->path());
        }
        // The next input must start without this one's files, or a finding could be blamed on the
        // wrong archive.
        fs::remove_all(w.output);
    }
    return 0;
}
