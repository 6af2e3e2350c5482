// The keyboard shortcuts of the main window.
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::resources {

const std::vector<platform::ui::AcceleratorResource>& FindAccelerators(std::uint32_t id) {
    using platform::ui::kVkDelete;
    using platform::ui::kVkF3;
    using platform::ui::kVkF5;
    // The first two are the device's; the others give a keyboard every command of the pen.
    static const std::vector<platform::ui::AcceleratorResource> kMain = {
        {true, u'A', kCmdAbout, true}, {true, u'Q', kCmdExit}, {false, kVkDelete, kCmdDelete, true},
        {false, kVkF5, kCmdRefresh},   {true, u'F', kCmdFind}, {false, kVkF3, kCmdFindAgain},
    };
    static const std::vector<platform::ui::AcceleratorResource> kNone;
    return id == kMainAcceleratorsId ? kMain : kNone;
}

}  // namespace zubrel::resources
