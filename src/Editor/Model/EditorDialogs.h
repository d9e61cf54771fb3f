#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorlen {

// The modal questions the editor model asks its user: confirmations, alerts, a line of text and file choices. The
// application shows them as windows; tests script the answers.
// Thread: main thread only; every call blocks until answered.
class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;

    // True when the user chose `confirmLabel`.
    virtual bool confirm(const QString& message, const QString& informative, const QString& confirmLabel) = 0;
    // A failure the user must acknowledge: `message` a fixed sentence, `informative` the reason.
    virtual void alert(const QString& message, const QString& informative) = 0;
    // News that is no failure ("up to date"); shown as an alert unless the dialogs tell them apart.
    virtual void inform(const QString& message, const QString& informative) { alert(message, informative); }
    // A choice between two harmless answers named by their buttons ("Download" / "Later"); true for
    // `acceptLabel`, which is the default.
    virtual bool offer(const QString& message, const QString& informative, const QString& acceptLabel,
                       const QString& declineLabel)
    {
        static_cast<void>(declineLabel);
        return confirm(message, informative, acceptLabel);
    }
    // A line of text, starting from `initial`, with the buttons `acceptLabel` (which says what it does: "Rename",
    // "Save") and Cancel; none when cancelled.
    virtual std::optional<QString> askText(const QString& message, const QString& informative, const QString& initial,
                                           const QString& acceptLabel) = 0;
    // Files to open (filters as "Movies (*.mp4 *.mov)"); none when cancelled.
    virtual std::optional<QStringList> chooseFiles(const QString& title, const QStringList& filters,
                                                   bool allowsMultiple) = 0;
    // One file to open, confirmed with the button `acceptLabel` ("Create Project"); none when cancelled.
    virtual std::optional<QString> chooseFile(const QString& title, const QStringList& filters,
                                              const QString& acceptLabel)
    {
        (void)acceptLabel;
        const std::optional<QStringList> chosen = chooseFiles(title, filters, false);
        if (!chosen || chosen->isEmpty()) {
            return std::nullopt;
        }
        return chosen->front();
    }
    // A folder (new ones may be made), starting in `startFolder`, chosen with the button `acceptLabel`; none when
    // cancelled.
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& acceptLabel,
                                                const QString& startFolder) = 0;
    // Where to save a file, suggesting `suggestedName` (a bare name in the home folder). `filters` as
    // "PNG image (*.png)", the first one chosen at the start; none offers every file. None when cancelled.
    virtual std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedName,
                                                  const QStringList& filters) = 0;
};

} // namespace vorlen
