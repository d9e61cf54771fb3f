#pragma once

#include <QStringList>

class QMenu;
class QWidget;

namespace vorlen {

class CommandRouter;

// "Apply Style Preset": the built-in looks in their fixed order, then, when the user saved any, a separator and
// the saved looks in code-point order of their names. Items send "applyStylePreset:" with the built-in look's
// name, or "user:" and the saved look's name, which the editor window answers. Refilled as it opens and whenever
// the saved looks change.
// Thread: main thread only.
class StylePresetsMenu {
public:
    StylePresetsMenu() = delete;

    // `names` sorted by their Unicode code points (capitals before small letters; characters beyond the BMP
    // after every BMP character).
    static QStringList inCodePointOrder(QStringList names);
    static void fill(QMenu& menu, CommandRouter& router);
    static QMenu* make(CommandRouter& router, QWidget* owner, QWidget* parent);
};

} // namespace vorlen
