// The keyboard shortcuts of the main window.
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::resources {

const std::vector<platform::ui::AcceleratorResource>& FindAccelerators(std::uint32_t id) {
    static const std::vector<platform::ui::AcceleratorResource> kMain = {
        {true, u'A', kCmdAbout},
        {true, u'Q', kCmdExit},
    };
    static const std::vector<platform::ui::AcceleratorResource> kNone;
    return id == kMainAcceleratorsId ? kMain : kNone;
}

}  // namespace zubrel::resources
