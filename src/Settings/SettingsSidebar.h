#pragma once

#include "Design/DesignButton.h"
#include "Settings/SettingsPane.h"

#include <QScrollArea>

#include <map>

namespace vorlen {

class SettingsNavigation;

// One pane of the sidebar: its symbol in its tint and its title, on the accent when selected; a click selects it.
// Accessibility: a button named by the title, checked while selected.
// Thread: main thread only.
class SidebarRow : public DesignButton {
    Q_OBJECT
public:
    SidebarRow(SettingsPane pane, QWidget* parent = nullptr);

    SettingsPane pane() const { return pane_; }
    void setSelected(bool isSelected);
    bool isSelected() const { return isSelected_; }

    QSize sizeHint() const override { return {185, 29}; }
    std::optional<bool> accessibleChecked() const override { return isSelected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsPane pane_;
    bool isSelected_ = false;
};

// The grouped list of listed panes, bound to the navigation's pane.
// Thread: main thread only.
class SettingsSidebar : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsSidebar(SettingsNavigation& navigation, QWidget* parent = nullptr);

    SidebarRow* row(SettingsPane pane) const;

private:
    void select(SettingsPane pane);

    std::map<SettingsPane, SidebarRow*> rows_;
};

} // namespace vorlen
