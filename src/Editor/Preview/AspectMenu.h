#pragma once

#include "Core/Document/CanvasSettings.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class QLineEdit;

namespace vorlen {

class DesignButton;
class EditorModel;

// The content of the toolbar's aspect popover: one row per canvas preset (the current one checked) and a row for
// a custom width and height in pixels. Picking a preset, or applying a custom size with "Set" or Return in either
// field, is one unlabelled edit of the model (nothing when the project is unchanged) and then calls `dismiss`.
// Each time the menu is shown the fields take the project's stored custom size. The model must outlive it.
// Thread: main thread only.
class AspectMenu final : public QWidget {
    Q_OBJECT
public:
    AspectMenu(EditorModel& model, std::function<void()> dismiss, QWidget* parent = nullptr);

    // What a size field holds: a whole number of pixels, optionally followed by "px", with spaces around; nothing
    // for anything else (decimals, signs, other digits than ASCII, a number beyond 64 bits, an empty field).
    static std::optional<std::int64_t> readSizeField(const QString& text);
    // Both fields read and clamped to 16 … 8192; nothing when either has no value.
    std::optional<std::pair<std::int64_t, std::int64_t>> customSize() const;
    // Sets the custom size and closes; nothing without a size (the menu stays open).
    void applyCustom();

    static QString symbolName(AspectPreset preset);

    DesignButton* presetRow(AspectPreset preset) const;
    QLineEdit* widthField() const { return widthField_; }
    QLineEdit* heightField() const { return heightField_; }
    DesignButton* setButton() const { return setButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pick(AspectPreset preset);
    void refreshSetButton();

    EditorModel& model_;
    std::function<void()> dismiss_;
    std::map<AspectPreset, DesignButton*> rows_;
    QLineEdit* widthField_;
    QLineEdit* heightField_;
    DesignButton* setButton_;
};

} // namespace vorlen
