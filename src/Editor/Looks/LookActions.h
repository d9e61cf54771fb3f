#pragma once

#include "Base/Result.h"
#include "Core/Document/StylePreset.h"

#include <QString>

namespace vorlen {

class EditorDialogs;
class EditorModel;

// What the editor does with looks: putting one on the open project, saving the project's look among the user's
// looks, and exporting and importing look files. Every outcome is told through the model's flashed status.
// Thread: main thread only; the dialogs block until answered.
class LookActions {
public:
    LookActions() = delete;

    // Puts `look` on the project as one undo step of its own (an edit without a label, never merged); a look
    // that leaves the project as it is records nothing. Like every edit, it updates the look remembered for new
    // recordings. Shows no message.
    static void apply(EditorModel& model, const StylePreset& look);

    // Asks for a name ("My Look" to start) and stores the project's current look, auto-zoom settings included,
    // under it with surrounding white space removed. Flashes "Preset “name” saved" for a new name, "… updated"
    // when a look of that name was replaced, "A preset needs a name — nothing saved" for a blank name, and
    // "Couldn't save the look: " with the reason when the preferences cannot be written. Cancel does nothing.
    static void saveCurrent(EditorModel& model, EditorDialogs& dialogs);

    // Asks where to save, suggesting "<project name> look.vorlenpreset", and writes the project's current look
    // there (named after the file, auto-zoom settings included), adding the extension when the chosen name lacks
    // it. Flashes "Look exported", or "Couldn't export the look: " with the reason. Cancel does nothing.
    static void exportFile(EditorModel& model, EditorDialogs& dialogs);

    // Asks for a look file (or a JSON file) and imports it (importFile(model, path)). Cancel does nothing.
    static void importFile(EditorModel& model, EditorDialogs& dialogs);
    // Reads the look file at `path`, stores it among the user's looks under the name it holds (replacing a look
    // of that name; a blank name is replaced by the file's name) and applies it as apply() does, flashing
    // "Applied “name”". A file that cannot be read or is no look changes nothing and flashes "“<file name>” isn't
    // a Vorlen look file". Also the way a look file opened from the desktop reaches an editor.
    static void importFile(EditorModel& model, const QString& path);
    // The look in the file at `path` (LookFile::read, whose errors name the file), a blank name replaced by the
    // file's name without its extension.
    [[nodiscard]] static Result<StylePreset> readFile(const QString& path);
    // "“<file name>” isn't a Vorlen look file".
    static QString notALookFileMessage(const QString& path);
};

} // namespace vorlen
