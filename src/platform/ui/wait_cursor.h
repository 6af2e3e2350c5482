// WaitCursor: the hourglass while an object of this type lives.
#pragma once

namespace zubrel::platform::ui {

class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace zubrel::platform::ui
