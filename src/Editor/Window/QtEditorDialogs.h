#pragma once

#include "Editor/Model/EditorDialogs.h"

#include <QPointer>
#include <QWidget>

class QDialog;

namespace vorlen {

// The editor model's questions as the desktop's dialogs over one window: message boxes for confirmations and
// alerts, a small dialog with a line of text, and the file dialogs. Each blocks (a nested event loop) until
// answered. Without a window (before one is shown, or after it closed) the dialogs are application-modal.
// Thread: main thread only.
class QtEditorDialogs final : public EditorDialogs {
public:
    explicit QtEditorDialogs(QWidget* window = nullptr) : window_(window) {}

    void setWindow(QWidget* window) { window_ = window; }

    bool confirm(const QString& message, const QString& informative, const QString& confirmLabel) override;
    void alert(const QString& message, const QString& informative) override;
    void inform(const QString& message, const QString& informative) override;
    bool offer(const QString& message, const QString& informative, const QString& acceptLabel,
               const QString& declineLabel) override;
    std::optional<QString> askText(const QString& message, const QString& informative, const QString& initial,
                                   const QString& acceptLabel) override;
    std::optional<QStringList> chooseFiles(const QString& title, const QStringList& filters,
                                           bool allowsMultiple) override;
    std::optional<QString> chooseFile(const QString& title, const QStringList& filters,
                                      const QString& acceptLabel) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& acceptLabel,
                                        const QString& startFolder) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedName,
                                          const QStringList& filters) override;

    // Makes `dialog` wide enough that the window manager can show its whole title beside the frame's buttons (up to
    // most of the screen's width). Call it once the dialog holds all its parts.
    static void fitTitle(QDialog& dialog);

private:
    QPointer<QWidget> window_;
};

} // namespace vorlen
