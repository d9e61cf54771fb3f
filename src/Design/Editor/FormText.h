#pragma once

#include "Design/Theme.h"

#include <QColor>
#include <QLabel>

namespace vorlen {

// A text of the editor's forms in one theme font and one colour. The colour is set by style sheet, so the
// palette of the window around it cannot change it. Thread: main thread only.
class FormText : public QLabel {
    Q_OBJECT
public:
    struct Look {
        double pixels = 12;
        QColor color;
        QFont::Weight weight = QFont::Normal;
        Theme::FontDesign design = Theme::FontDesign::standard;
        bool wraps = true;
    };

    FormText(const QString& text, const Look& look, QWidget* parent = nullptr);
};

} // namespace vorlen
