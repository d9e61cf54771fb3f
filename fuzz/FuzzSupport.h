#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace vorlen::fuzz {

// The fuzzer's bytes, borrowed without a copy; valid for one call of the harness.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A Qt application and a private home: whatever a reader looks up or creates (preferences, projects folder,
// caches) lands in a temporary folder, never in the user's. Call once, from LLVMFuzzerInitialize.
inline void setUpProcess(int* argc, char*** argv)
{
    static QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, home.path().toUtf8());
    }
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication application(*argc, *argv);
}

// Ends the run as a crash, so a broken round trip is reported with the input that caused it.
inline void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace vorlen::fuzz
