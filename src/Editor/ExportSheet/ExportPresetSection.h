#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

#include <QString>

#include <vector>

class QVBoxLayout;

namespace vorlen {

class EditorModel;

// A movie's "Preset" row: the built-in, course and saved profiles as chips in groups (a saved one deleted from its
// context menu), the note on the preset picked with "Save as Profile…", and warnings about the profiles.
// Thread: main thread only.
class ExportPresetSection final : public ExportFormSection {
    Q_OBJECT
public:
    // `model` outlives the section; its dialogs ask for a profile's name and tell of failures.
    ExportPresetSection(ExportSheetState& state, EditorModel& model);
    // Makes the chips again only when the profiles, the preset picked, its note or the warnings have changed.
    void refresh() override;

private:
    void rebuild();
    void addGroup(const QString& title, const QStringList& chips, bool deletable);
    void addNote(const QStringList& warnings);

    EditorModel& model_;
    QWidget* row_ = nullptr;
    QWidget* presetBox_ = nullptr;
    QVBoxLayout* presetLayout_ = nullptr;
    std::vector<QString> presetNamesShown_;
};

} // namespace vorlen
