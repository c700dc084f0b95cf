#pragma once

// A fresh temporary folder for each test function: the test class derives from
// TempFolderTest and calls make_temp_folder() from its init() slot.

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace test_support {

class TempFolderTest : public QObject {
protected:
    void make_temp_folder()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    QString folder() const { return dir_->path(); }
    QString path(const QString& name) const { return folder() + QLatin1Char('/') + name; }
    QString out() const { return path(QStringLiteral("out")); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace test_support
