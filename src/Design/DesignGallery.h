#pragma once

#include <QList>
#include <QWidget>

namespace vorlen {

// A window showing every control of the kit in its states: the editor kit on the editor's background, the
// settings family on a settings page. Each sample is a child named "sample:<name>", so it can be looked up and
// rendered on its own. Thread: main thread only.
QWidget* makeDesignGallery(QWidget* parent = nullptr);

// The samples of a gallery, in the order shown.
QList<QWidget*> gallerySamples(const QWidget& gallery);

} // namespace vorlen
