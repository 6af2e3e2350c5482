// A shell window for tests that records what reaches it.
#pragma once

#include <QApplication>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/ui/shell_window.h"

namespace zubrel::test {

class RecordingWindow : public platform::ui::ShellWindow {
  public:
    std::vector<std::uint32_t> commands;
    std::vector<QWidget*> focusAtCommand;  // the focused control when each command arrived
    std::vector<QString> popups;           // names of the menus about to open, in order
    std::vector<std::uint32_t> messages;
    int helpRequests = 0;
    int closes = 0;
    int resizes = 0;

    void OnCommand(std::uint32_t id) override {
        commands.push_back(id);
        focusAtCommand.push_back(QApplication::focusWidget());
    }
    void OnInitMenuPopup(platform::ui::Menu& menu) override { popups.push_back(menu.Name()); }
    void OnHelp() override { ++helpRequests; }
    void OnMessage(std::uint32_t message) override { messages.push_back(message); }
    void OnClose() override { ++closes; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        ++resizes;
        ShellWindow::resizeEvent(event);
    }
};

}  // namespace zubrel::test
