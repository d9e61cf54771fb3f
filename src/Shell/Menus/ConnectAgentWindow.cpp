#include "Shell/Menus/ConnectAgentWindow.h"

#include "Editor/Window/ConnectAgentSheet.h"

#include <QCoreApplication>

namespace vorlen {

namespace {

constexpr int kWindowWidth = 740;
constexpr int kWindowHeight = 900;

} // namespace

ConnectAgentWindow::ConnectAgentWindow(std::function<CommandLineLink()> makeLink) : makeLink_(std::move(makeLink)) {}

ConnectAgentWindow::~ConnectAgentWindow()
{
    // A widget cannot outlive the application object; a window still held then is left to the process's end.
    if (QCoreApplication::instance() == nullptr) {
        (void)sheet_.release();
    }
}

ConnectAgentSheet& ConnectAgentWindow::show()
{
    if (!sheet_) {
        sheet_ = std::make_unique<ConnectAgentSheet>(makeLink_ ? makeLink_() : CommandLineLink::standard(), nullptr);
        sheet_->setFixedSize(kWindowWidth, kWindowHeight);
        sheet_->setWindowModality(Qt::NonModal);
    }
    sheet_->show();
    sheet_->raise();
    sheet_->activateWindow();
    return *sheet_;
}

} // namespace vorlen
