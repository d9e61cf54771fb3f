#include "Design/SpokenLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextDocument>

#include <algorithm>

namespace vorlen {
namespace {

class SpokenLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SpokenLabelAccessible(SpokenLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            return plainText();
        }
        return QAccessibleWidget::text(kind);
    }

    // The text interface: read-only, without a caret or selection of its own.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = plainText();
        const int start = std::clamp(startOffset, 0, int(all.size()));
        const int end = std::clamp(endOffset < 0 ? int(all.size()) : endOffset, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(plainText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString plainText() const
    {
        const auto* label = static_cast<const QLabel*>(widget());
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) {
            return label->text();
        }
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
};

QAccessibleInterface* spokenLabelFactory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    auto* label = qobject_cast<SpokenLabel*>(object);
    return label != nullptr ? new SpokenLabelAccessible(label) : nullptr;
}

} // namespace

SpokenLabel::SpokenLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(spokenLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void SpokenLabel::setSpokenText(const QString& text)
{
    if (text == QLabel::text()) {
        return;
    }
    setText(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace vorlen
