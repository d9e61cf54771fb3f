#include "Design/Editor/FormText.h"

namespace vorlen {

FormText::FormText(const QString& text, const Look& look, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(look.wraps);
    setFont(Theme::font(look.pixels, look.weight, look.design));
    setStyleSheet(QStringLiteral("color: %1;").arg(look.color.name(QColor::HexArgb)));
}

} // namespace vorlen
