#pragma once

#include "Editor/Model/EditorMenuActions.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace vorlen {

// A window that answers menu items by their selector name ("saveProject:", "applyLayoutFromMenu:"), with the
// item's data (a layout number, a look name, an editor command's name). The application's command router asks
// the window that owns a menu bar after the focused text field and before the application.
// Thread: main thread only.
class MenuCommandTarget {
public:
    virtual ~MenuCommandTarget() = default;
    // How the item shows now; none when this window does not answer `selector`.
    virtual std::optional<EditorMenuItemState> menuItemState(const QString& selector, const QVariant& data) const = 0;
    // Runs the item; false when this window does not answer `selector` or the item is disabled now.
    virtual bool performMenuCommand(const QString& selector, const QVariant& data) = 0;
};

} // namespace vorlen
