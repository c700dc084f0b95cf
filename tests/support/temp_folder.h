#pragma once

// A fresh temporary folder for each test function: the test class derives from
// TempFolderTest and calls make_temp_folder() from its init() slot.

#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <system_error>

namespace test_support {

class TempFolderTest : public QObject {
protected:
    ~TempFolderTest() override { remove_folder(); }

    void make_temp_folder()
    {
        remove_folder();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    QString folder() const { return dir_->path(); }
    QString path(const QString& name) const { return folder() + QLatin1Char('/') + name; }
    QString out() const { return path(QStringLiteral("out")); }

private:
    void remove_folder()
    {
        if (!dir_)
            return;
#ifndef _WIN32
        // By bytes: QTemporaryDir cannot remove a file whose name is not UTF-8.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(dir_->path()).toStdString()), error);
#endif
        // On Windows names are UTF-16, and only Qt's removal goes past 260 characters: the C
        // runtime's folder listing under std::filesystem, given a longer path, searches a pattern
        // from a buffer it never filled, which may list the current folder instead, and
        // remove_all then walks that folder's names joined to the deep path.
        dir_.reset();
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace test_support
