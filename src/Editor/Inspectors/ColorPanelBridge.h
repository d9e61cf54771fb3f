#pragma once

#include <QColor>
#include <QColorDialog>
#include <QObject>
#include <QPointer>

#include <functional>

namespace vorlen {

// The one way the forms open the colour panel: a single non-modal colour dialog without an opacity control,
// shared by the whole application, reporting each colour picked in it to one client at a time. open() makes its
// handler the current one (the previous client no longer hears anything), sets the panel to the colour without
// reporting it, and brings the panel to the front. Closing the panel keeps the handler. The handler, not the
// bridge, edits the project. Thread: main thread only.
class ColorPanelBridge : public QObject {
    Q_OBJECT
public:
    static ColorPanelBridge& shared();

    void open(const QColor& color, std::function<void(const QColor&)> onChange);
    // The panel a picked colour arrives from; null before the first open() and after the application is gone.
    QColorDialog* panel() const { return panel_; }
    // What the panel reports as a pick (the dialog's current colour changing).
    void changed(const QColor& color);

private:
    ColorPanelBridge() = default;

    QPointer<QColorDialog> panel_;
    std::function<void(const QColor&)> onChange_;
};

} // namespace vorlen
