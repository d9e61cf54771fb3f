#pragma once

#include "Platform/Files/CommandLineLink.h"

#include <functional>
#include <memory>

namespace vorlen {

class ConnectAgentSheet;

// The window of the application's "Connect an AI Agent (MCP)…" command: one ConnectAgentSheet, 740 × 900 and not
// resizable, made on the first showing and kept, so its tab, commands group and note stay as they were left.
// Closing it (Close, Escape, the window's close button) hides it.
// Thread: main thread only; destroy it before the QApplication.
class ConnectAgentWindow {
public:
    // `makeLink` gives the installer when the window is made (CommandLineLink::standard() when empty).
    explicit ConnectAgentWindow(std::function<CommandLineLink()> makeLink = {});
    ~ConnectAgentWindow();
    ConnectAgentWindow(const ConnectAgentWindow&) = delete;
    ConnectAgentWindow& operator=(const ConnectAgentWindow&) = delete;

    // Shows the window, raised and active.
    ConnectAgentSheet& show();
    // The window once made, shown or not.
    ConnectAgentSheet* sheet() const { return sheet_.get(); }

private:
    std::function<CommandLineLink()> makeLink_;
    std::unique_ptr<ConnectAgentSheet> sheet_;
};

} // namespace vorlen
