#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vorlen {

// The application's open dialog: project bundles, look files and movies, starting in a folder. Bundles are folders
// on this desktop; one is chosen like a file (selected and confirmed, or double-clicked) instead of being entered.
// Thread: main thread; blocks (a nested event loop) until answered.
namespace OpenPanel {

// "Projects, looks and movies (...)" first, then each kind alone.
QStringList filters();
// True for a folder that is a project bundle: its name ends in ".vorlen" and it holds a project.json.
bool isBundle(const QString& folder);
// Why `folder` cannot be opened as a project, one sentence for a person; empty for a bundle.
QString whyNoBundle(const QString& folder);
// The chosen path (a file or a bundle folder); none when cancelled. `parent` null: application-modal.
std::optional<QString> choose(QWidget* parent, const QString& startFolder);

} // namespace OpenPanel

} // namespace vorlen
