#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// Small operations several settings panes share. Paths travel in the user's short form, "~" for the home folder.
// Thread: open() and chooseFolder() on the main thread; the rest on any thread.
class SettingsUtil {
public:
    SettingsUtil() = delete;

    // The English name of a language: with `isShort` only its language ("en_GB" → "English"), else the whole
    // identifier ("English (United Kingdom)"). An identifier the locale data cannot name comes back unchanged.
    static QString languageName(const QString& identifier, bool isShort);
    // Opens the link with the user's default application; an empty or invalid link is ignored.
    static void open(const QString& link);
    // Asks for one folder (folders can be created) starting in `startingAt`, with `prompt` on the confirming
    // button. Blocks in a modal dialog. Nothing when cancelled; otherwise the folder with the home folder written
    // "~".
    static std::optional<QString> chooseFolder(const QString& startingAt, const QString& prompt);
    // "0.1.0", or "0.1.0 (41)" when the build carries a build number.
    static QString appVersion();
    // The version text from its parts: "1.0 (dev)" without a short version, the short version alone without a
    // build.
    static QString versionText(const QString& shortVersion, const QString& build);
    // Disk space taken by the regular files below `folder` (allocated, not logical lengths); 0 when missing.
    // Slow for large folders.
    static std::int64_t folderSize(const QString& folder);
    // `path` with a leading home folder written "~", and back.
    static QString abbreviateTilde(const QString& path);
    static QString expandTilde(const QString& path);
};

} // namespace vorlen
