#pragma once

#include <QString>
#include <QDir>
#include <QTemporaryDir>

namespace quillora::test {

// A fresh data folder for one test case; removed when the object goes out of scope.
class TempDataDir {
public:
    TempDataDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace quillora::test
