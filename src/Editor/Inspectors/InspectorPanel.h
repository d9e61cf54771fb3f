#pragma once

#include "Editor/Model/EditorTypes.h"

#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace vorlen {

class DesignButton;
class EditorDialogs;
class EditorModel;
struct Project;

// What the inspector's content area shows: the form of one item, or the form of a tab.
struct InspectorContent {
    enum class Kind { clip, redaction, overlay, scene, tab };
    Kind kind = Kind::tab;
    QUuid id;                                    // the item's, for every kind but tab
    InspectorTab tab = InspectorTab::background; // the tab's form (the markers form for a selected marker)

    bool operator==(const InspectorContent&) const = default;
};

// The right-hand column of the editor window: a rail of the ten tabs and the one form the selection and the tab
// choose. It keeps no state: it shows what the model holds and swaps the form whenever the choice changes; the
// forms follow the model themselves. A tab click sets the model's tab and keeps a selection that belongs to it,
// clearing any other. The model must outlive the panel. Thread: main thread only.
class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    // Pictures and names are asked for through `dialogs`.
    InspectorPanel(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent = nullptr);

    static constexpr int kRailWidth = 50;

    // Whether the selection belongs to `tab` (a zoom to Zoom, a marker to Markers, a caption to Captions, a mask to
    // Secret Shield); only the selection's case is compared, except for masks, which must exist.
    static bool isTabSelection(const Project& project, const EditorSelection& selection, InspectorTab tab);
    // True when a marker is selected and still in the project.
    static bool selectedMarkerExists(const Project& project, const EditorSelection& selection);
    // The form the selection and the tab call for (the first matching rule of the panel).
    static InspectorContent chooseContent(const Project& project, const EditorSelection& selection, InspectorTab tab);
    // The tab drawn active; none while an item of its own form (one clip, an overlay, a scene) is selected.
    static std::optional<InspectorTab> activeTab(const Project& project, const EditorSelection& selection,
                                                 InspectorTab tab);

    // What the panel shows now, and its form.
    const InspectorContent& content() const { return content_; }
    QWidget* form() const { return form_; }
    DesignButton* tabButton(InspectorTab tab) const;

    // Clicking the rail button of `tab`.
    void clickTab(InspectorTab tab);

private:
    void showChoice(bool force);
    QWidget* makeForm(const InspectorContent& content);

    EditorModel& model_;
    std::shared_ptr<EditorDialogs> dialogs_;
    std::array<DesignButton*, kAllInspectorTabs.size()> buttons_{};
    QWidget* contentArea_;
    QWidget* form_ = nullptr;
    InspectorContent content_;
    bool hasContent_ = false;
};

} // namespace vorlen
