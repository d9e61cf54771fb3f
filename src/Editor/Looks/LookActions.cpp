/*
 * Moves looks between the open project, the user's stored presets and look files. Saving and
 * exporting both build a StylePreset from the project as it is at that moment; importing reads one
 * from a file, stores it and then applies it through the model's edit(). The dialog-driven methods
 * return silently when the user cancels, and later outcomes end in one flashed message.
 */
#include "Editor/Looks/LookActions.h"

#include "Core/Bundle/LookFile.h"
#include "Core/Settings/UserPresets.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"

#include <QFileInfo>

#include <optional>

namespace vorlen {

namespace {

QString quotedLookName(const QString& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

} // namespace

void LookActions::apply(EditorModel& model, const StylePreset& look)
{
    model.edit(std::nullopt, [&look](Project& project) { look.apply(project); });
}

void LookActions::saveCurrent(EditorModel& model, EditorDialogs& dialogs)
{
    const std::optional<QString> answer =
        dialogs.askText(QStringLiteral("Save preset"), QStringLiteral("Name for this look:"), QStringLiteral("My Look"),
                        QStringLiteral("Save"));
    if (!answer) {
        return;
    }
    const QString name = answer->trimmed();
    // A blank answer differs from a cancelled one: the user confirmed it, so it gets a message.
    if (name.isEmpty()) {
        model.flash(QStringLiteral("A preset needs a name \u2014 nothing saved"));
        return;
    }
    const auto stored = UserPresets::add(StylePreset::fromProject(model.project(), name));
    if (!stored) {
        model.flash(QStringLiteral("Couldn't save the look: ") + stored.error().message);
        return;
    }
    const bool isNew = *stored == UserPresets::Outcome::added;
    // The two-argument arg() fills both places in one pass, so a look whose name contains "%2"
    // keeps that text. Chained calls would replace it.
    model.flash(QStringLiteral("Preset %1 %2")
                    .arg(quotedLookName(name), isNew ? QStringLiteral("saved") : QStringLiteral("updated")));
}

void LookActions::exportFile(EditorModel& model, EditorDialogs& dialogs)
{
    const std::optional<QString> chosen = dialogs.chooseSaveFile(
        QStringLiteral("Export Look as File"), model.project().name + QStringLiteral(" look.") + LookFile::kExtension,
        {QStringLiteral("Vorlen looks (*.%1)").arg(LookFile::kExtension)});
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    QString path = *chosen;
    // Only the part after the last dot counts, in any letter case. "Warm 1.5" has the suffix "5",
    // so it becomes "Warm 1.5.vorlenpreset".
    if (QFileInfo(path).suffix().compare(LookFile::kExtension, Qt::CaseInsensitive) != 0) {
        path += QLatin1Char('.') + LookFile::kExtension;
    }
    // Taken after the extension is in place, since completeBaseName() cuts the last suffix: "Warm
    // 1.5.vorlenpreset" gives the look the name "Warm 1.5", while the bare "Warm 1.5" would give
    // "Warm 1".
    const StylePreset look = StylePreset::fromProject(model.project(), QFileInfo(path).completeBaseName());
    if (const auto written = LookFile::write(path, look); !written) {
        model.flash(QStringLiteral("Couldn't export the look: ") + written.error().message);
        return;
    }
    model.flash(QStringLiteral("Look exported"));
}

void LookActions::importFile(EditorModel& model, EditorDialogs& dialogs)
{
    const std::optional<QStringList> chosen = dialogs.chooseFiles(
        QStringLiteral("Import Look File"),
        {QStringLiteral("Vorlen looks (*.%1)").arg(LookFile::kExtension), QStringLiteral("JSON files (*.json)")},
        false);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    importFile(model, chosen->first());
}

Result<StylePreset> LookActions::readFile(const QString& path)
{
    Result<StylePreset> read = LookFile::read(path);
    // A blank name would be an entry of the looks menus with no title.
    if (read && read->name.trimmed().isEmpty()) {
        // Only the copy in memory gets the name; the file stays as it is.
        read->name = QFileInfo(path).completeBaseName();
    }
    return read;
}

QString LookActions::notALookFileMessage(const QString& path)
{
    return QStringLiteral("%1 isn't a Vorlen look file").arg(quotedLookName(QFileInfo(path).fileName()));
}

void LookActions::importFile(EditorModel& model, const QString& path)
{
    Result<StylePreset> read = readFile(path);
    if (!read) {
        model.flash(notALookFileMessage(path));
        return;
    }
    const StylePreset look = std::move(read).value();
    const auto stored = UserPresets::add(look);
    // Applied before the storing result is checked, so the project gets the look even when the
    // preset could not be saved. The failure message below then concerns the stored preset only.
    apply(model, look);
    if (!stored) {
        model.flash(QStringLiteral("Couldn't save the look: ") + stored.error().message);
        return;
    }
    model.flash(QStringLiteral("Applied %1").arg(quotedLookName(look.name)));
}

} // namespace vorlen
