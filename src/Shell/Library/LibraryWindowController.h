#pragma once

#include "Shell/Library/LibraryHooks.h"

#include <QMainWindow>

#include <memory>

namespace vorlen {

class EditorDialogs;
class LibraryModel;
class LibraryView;

// The library window: one dark window titled "Library" (980 × 680 at first, at least 640 × 420) showing a
// LibraryView over a LibraryModel. The application keeps one, made on first use; closing hides it and the next
// showLibrary() brings the same window back with its search, sort and size. Its frame is stored in the preferences
// when it closes and restored when it is made.
// Thread: main thread only.
class LibraryWindowController final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 680;
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 420;

    // The application's entry: gives the shared model its hooks and dialogs (QtEditorDialogs over the window when
    // `dialogs` is null) and returns the shared window, made on first use. Call before the first showLibrary().
    static LibraryWindowController& install(LibraryHooks hooks, std::shared_ptr<EditorDialogs> dialogs = nullptr);
    // The shared window (made on first use, over LibraryModel::shared()).
    static LibraryWindowController& shared();
    // Rescans the projects folder, then shows the shared window, raised and activated.
    static void showLibrary();

    // A window over `model` (tests make their own; the application uses shared()).
    explicit LibraryWindowController(LibraryModel& model, QWidget* parent = nullptr);
    ~LibraryWindowController() override;

    // Rescans `folder` (the projects folder when empty) and shows this window, raised and activated.
    void present(const QString& folder = QString());

    LibraryView* view() const { return view_; }
    LibraryModel& model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void restoreFrame();
    void saveFrame();

    LibraryModel& model_;
    LibraryView* view_ = nullptr;
};

} // namespace vorlen
