#include "test_support.h"

namespace quillora::test {

TempDataDir::TempDataDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/quillora-test-XXXXXX"))
{
}

} // namespace quillora::test
