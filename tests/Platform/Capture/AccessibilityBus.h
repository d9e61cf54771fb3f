#pragma once

#include "Platform/Capture/SessionBusFixture.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen::test {

// The accessibility bus launched on a private session bus, for one test.
class AccessibilityBus {
public:
    AccessibilityBus() = default;
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    ~AccessibilityBus();

    // Starts the session bus and the accessibility bus for programs on `display`; false with the reason in `why`.
    bool start(const QString& display, QString* why);

    const QString& accessibilityAddress() const { return accessibilityAddress_; }
    // The outer environment with the session bus and the display: what a program on these buses runs with.
    const QProcessEnvironment& environment() const { return environment_; }

private:
    std::unique_ptr<SessionBus> session_;
    QProcess launcher_;
    QString sessionAddress_;
    QString accessibilityAddress_;
    QProcessEnvironment environment_;
};

// One object of an application's accessibility tree: the bus name of its application and its object path.
struct Accessible {
    QString service;
    QString path;

    bool operator==(const Accessible&) const = default;
};

// The accessibility tree as a screen reader reads it, over the accessibility bus. Every call asks the application
// on the bus; an object that went away answers nothing (empty names, no extents, no children).
class AccessibleTree {
public:
    explicit AccessibleTree(const QString& accessibilityAddress);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // The application of the process `pid`, once it registered on the bus.
    std::optional<Accessible> application(qint64 pid) const;

    std::vector<Accessible> children(const Accessible& node) const;
    QString name(const Accessible& node) const;
    QString description(const Accessible& node) const;
    // The role as the bus names it: "push button", "frame", "dialog", "list item", "menu item"...
    QString role(const Accessible& node) const;
    bool isShowing(const Accessible& node) const;
    // Where it shows, in screen pixels.
    std::optional<QRect> extents(const Accessible& node) const;
    // Runs its first action (a button's press, a menu item's click); false when it has none or it failed.
    bool press(const Accessible& node) const;
    // Asks for its first action and reads on without waiting for the answer, as a screen reader does: an action
    // that opens a menu may answer only once the menu closes.
    void pressWithoutWaiting(const Accessible& node) const;
    // Registers for the object, window and focus events, as a screen reader does, for as long as the tree lives.
    // Applications only send those (and look up the parents and children they name, while widgets come and go)
    // once someone listens. False when the registry refused.
    bool listenForEvents() const;

    // The showing object nearest `root` (breadth first, `root` included) with that role (any when empty) and
    // name.
    std::optional<Accessible> find(const Accessible& root, const QString& role, const QString& name) const;
    // Every object under `root` with that role.
    std::vector<Accessible> all(const Accessible& root, const QString& role) const;
    // The showing top-level window of `application` whose name starts with `name` (a window may add a mark of
    // unsaved changes to its title).
    std::optional<Accessible> window(const Accessible& application, const QString& name) const;

private:
    void walk(const Accessible& node, int depth, const std::function<bool(const Accessible&)>& visit) const;

    QString connectionName_;
    QDBusConnection bus_;
};

} // namespace vorlen::test
