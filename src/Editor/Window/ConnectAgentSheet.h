#pragma once

#include "Platform/Files/CommandLineLink.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace vorlen {

class ChipPicker;
class DesignButton;
class EditorDialogs;

// The dark sheet that tells a person how to connect an outside agent (a coding assistant with a shell, or any
// Model Context Protocol client): a paste-in prompt for the command line or for the protocol server, the
// registration commands and configuration text of common clients, and the installer of the `vorlen` command.
// The editor shows it window-modal while its model's showConnectAgent is set; the application's "Connect an AI
// Agent (MCP)…" command keeps one in a window of its own. Close and Escape reject the dialog, which the editor
// reads as the flag going off and the application's window as hiding.
// The installed state is read from the file system when the sheet is shown, whenever it or the application
// becomes active again, and after every install.
// Thread: main thread only.
class ConnectAgentSheet final : public QDialog {
    Q_OBJECT
public:
    // The installer of this program (CommandLineLink::standard()) and the sheet's own message boxes.
    explicit ConnectAgentSheet(QWidget* parent = nullptr);
    // `dialogs` shows the alert of a failed install.
    ConnectAgentSheet(CommandLineLink link, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent = nullptr);
    ~ConnectAgentSheet() override;

    static constexpr int kContentWidth = 700;
    static constexpr int kMargin = 20;

    // 0: the command line, 1: the protocol server.
    int tab() const { return tab_; }
    void setTab(int tab);
    bool cliInstalled() const { return cliInstalled_; }
    const std::optional<QString>& installNote() const { return installNote_; }
    // The prompt of the selected tab, as "Copy prompt" copies it.
    QString currentPrompt() const;

    // Links the command, then reads the installed state again. Success shows a note in the install card; a
    // failure puts the command a person can run on the clipboard and says so in an alert (a file that is not our
    // link is named and left alone, and nothing is copied then).
    void installCLI();
    // Reads the installed state and updates the install card.
    void refreshInstalled();

    // The controls, as a person finds them.
    ChipPicker* tabPicker() const { return tabs_; }
    QLabel* promptTitle() const { return promptTitle_; }
    QPlainTextEdit* promptView() const { return prompt_; }
    DesignButton* copyPromptButton() const { return copyPrompt_; }
    DesignButton* advancedHeader() const { return advancedHeader_; }
    QWidget* advancedContent() const { return advanced_; }
    // One per registration command, in their order.
    const std::vector<std::pair<QString, DesignButton*>>& commandCopyButtons() const { return commandCopies_; }
    QLabel* configText() const { return config_; }
    QLabel* shellLine() const { return shell_; }
    QLabel* statusLine() const { return status_; }
    QLabel* noteLine() const { return note_; }
    DesignButton* installButton() const { return install_; }
    DesignButton* closeButton() const { return close_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QWidget* buildIntroduction();
    QWidget* buildPromptCard();
    QWidget* buildAdvanced();
    QWidget* buildInstallCard();
    void setAdvancedShown(bool shown);
    void showPrompt();
    void showInstallState();

    CommandLineLink link_;
    std::shared_ptr<EditorDialogs> dialogs_;
    QString executable_;
    int tab_ = 0;
    bool showAdvanced_ = false;
    bool cliInstalled_ = false;
    std::optional<QString> installNote_;

    QScrollArea* scroll_ = nullptr;
    ChipPicker* tabs_ = nullptr;
    QLabel* promptTitle_ = nullptr;
    QPlainTextEdit* prompt_ = nullptr;
    DesignButton* copyPrompt_ = nullptr;
    DesignButton* advancedHeader_ = nullptr;
    QWidget* advanced_ = nullptr;
    std::vector<std::pair<QString, DesignButton*>> commandCopies_;
    QLabel* config_ = nullptr;
    QLabel* shell_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* noteRow_ = nullptr;
    QLabel* note_ = nullptr;
    DesignButton* install_ = nullptr;
    DesignButton* close_ = nullptr;
};

} // namespace vorlen
