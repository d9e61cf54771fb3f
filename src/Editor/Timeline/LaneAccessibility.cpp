#include "Editor/Timeline/LaneAccessibility.h"

#include "Editor/Timeline/TimelineLane.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include <map>

namespace vorlen {

namespace {

class LaneItemAccessible;

class LaneAccessible : public QAccessibleWidget {
public:
    explicit LaneAccessible(TimelineLane* lane) : QAccessibleWidget(lane, QAccessible::List) {}
    ~LaneAccessible() override;

    TimelineLane* lane() const { return static_cast<TimelineLane*>(widget()); }
    std::vector<TimelineLane::AccessibleItem> items() const { return lane()->accessibleItems(); }

    int childCount() const override { return static_cast<int>(items().size()); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    mutable std::map<int, QAccessible::Id> children_;
};

class LaneItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LaneItemAccessible(LaneAccessible* parent, int index) : parent_(parent), lane_(parent->lane()), index_(index) {}

    bool isValid() const override { return !lane_.isNull() && index_ < static_cast<int>(item().size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const auto items = item();
        return kind == QAccessible::Name && index_ < static_cast<int>(items.size())
                   ? items[static_cast<std::size_t>(index_)].name
                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto items = item();
        if (lane_.isNull() || index_ >= static_cast<int>(items.size())) {
            return {};
        }
        const QRect local = lane_->toLocal(items[static_cast<std::size_t>(index_)].rect).toAlignedRect();
        return QRect(lane_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = false;
        state.invisible = lane_.isNull() || !lane_->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        const auto items = item();
        if (name != pressAction() || lane_.isNull() || index_ >= static_cast<int>(items.size())) {
            return;
        }
        const QPointF at = lane_->toLocal(items[static_cast<std::size_t>(index_)].rect).center();
        const QPointF global = lane_->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(lane_, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(lane_, &release);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::vector<TimelineLane::AccessibleItem> item() const
    {
        return lane_.isNull() ? std::vector<TimelineLane::AccessibleItem>{} : lane_->accessibleItems();
    }

    LaneAccessible* parent_;
    QPointer<TimelineLane> lane_;
    int index_;
};

LaneAccessible::~LaneAccessible()
{
    for (const auto& [index, id] : children_) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* LaneAccessible::child(int index) const
{
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    const auto found = children_.find(index);
    if (found != children_.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    auto* made = new LaneItemAccessible(const_cast<LaneAccessible*>(this), index);
    children_[index] = QAccessible::registerAccessibleInterface(made);
    return made;
}

int LaneAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (const auto& [index, id] : children_) {
        if (QAccessible::accessibleInterface(id) == child) {
            return index;
        }
    }
    return -1;
}

QAccessibleInterface* LaneAccessible::childAt(int x, int y) const
{
    const QPointF at = lane()->toContent(lane()->mapFromGlobal(QPointF(x, y)));
    const auto all = items();
    for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) {
        if (all[static_cast<std::size_t>(i)].rect.contains(at)) {
            return child(i);
        }
    }
    return nullptr;
}

QAccessibleInterface* laneAccessibleFactory(const QString&, QObject* object)
{
    if (auto* lane = qobject_cast<TimelineLane*>(object)) {
        return new LaneAccessible(lane);
    }
    return nullptr;
}

} // namespace

void installLaneAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(laneAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vorlen
