#pragma once

#include "Settings/SettingsHooks.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vorlen {

// The windows offered for leaving out of recordings and the stored choice ("recording.excludedWindows": the keys,
// sorted and joined with commas). A window is known by its title, so a choice outlives the window. Keys written
// before titles were quoted (commas made spaces) still count for the windows they were made from.
// Thread: main thread only.
class ExcludedWindowsModel {
public:
    struct Item {
        QString key;
        QString title;
        QString app; // the owning program; empty when unknown or equal to the title; "Not open" for a stored key
        bool operator==(const Item&) const = default;
    };
    enum class State { loading, ready, failed };

    // Reads the stored keys.
    ExcludedWindowsModel();

    // The exclusion list item of the title as it is, quoted (commas and digits included).
    static QString key(const QString& title);
    // The key stored for `title` before titles were quoted: trimmed, each comma made a space, trimmed again.
    static QString legacyKey(const QString& title);
    // The stored text's items (titles in their quoted form), and the stored text of a set.
    static QSet<QString> parse(const QString& stored);
    static QString format(const QSet<QString>& keys);

    // Lists the windows from `windows` (top first): untitled, own, 40 pixels or smaller and repeated keys are
    // skipped; stored keys of windows not open follow as "Not open" rows.
    void refresh(const std::vector<OpenWindow>& windows);
    void fail(const QString& why);
    // Whether the item's window is left out: its key, or its title's old key, is stored.
    bool isExcluded(const Item& item) const;
    // Flips the item (off removes an old key too) and stores the whole set; false (and nothing changed) when it
    // cannot be stored.
    [[nodiscard]] bool toggle(const Item& item, QWidget* parent);

    const std::vector<Item>& items() const { return items_; }
    State state() const { return state_; }
    const QString& failure() const { return failure_; }
    const QSet<QString>& excluded() const { return excluded_; }

private:
    std::vector<Item> items_;
    State state_ = State::loading;
    QString failure_;
    QSet<QString> excluded_;
};

// The "Excluded windows" list of the Recording pane: a Refresh button, one check box per window and the note on
// when exclusions apply. Lists the windows each time it is shown.
// Thread: main thread only.
class ExcludedWindowsList : public QWidget {
    Q_OBJECT
public:
    explicit ExcludedWindowsList(SettingsHooks hooks, QWidget* parent = nullptr);

    void refresh();
    const ExcludedWindowsModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildBody();

    SettingsHooks hooks_;
    ExcludedWindowsModel model_;
    QWidget* body_ = nullptr;
    QVBoxLayout* layout_;
};

} // namespace vorlen
