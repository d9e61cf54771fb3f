#pragma once

#include "Core/Settings/PrefsStore.h"

#include <QTemporaryDir>

namespace vorlen {

// Points the standard preference store at an empty file in a temporary folder for the scope's life, so tests
// neither see nor leave preferences of other tests.
class ScopedPrefsFile {
public:
    ScopedPrefsFile() : previousPath_(PrefsStore::standard().filePath())
    {
        PrefsStore::standard().setFilePathForTesting(folder_.filePath(QStringLiteral("preferences.json")));
    }
    ~ScopedPrefsFile() { PrefsStore::standard().setFilePathForTesting(previousPath_); }
    ScopedPrefsFile(const ScopedPrefsFile&) = delete;
    ScopedPrefsFile& operator=(const ScopedPrefsFile&) = delete;

private:
    QString previousPath_;
    QTemporaryDir folder_;
};

} // namespace vorlen
