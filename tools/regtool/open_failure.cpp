// Why a registry file did not open, naming it once.
#include "open_failure.h"

namespace zubrel::regtool {

std::string OpenFailureText(const std::string& path,
                            const platform::registry::DeviceRegistry::OpenResult& opened) {
    const std::string named = path + ":";
    const bool namesIt = opened.message.rfind(named, 0) == 0 ||
                         opened.message.find(" " + named) != std::string::npos;
    return (namesIt ? std::string() : path + ": ") +
           (opened.message.empty() ? platform::StatusText(opened.status) : opened.message) + " (" +
           std::to_string(opened.status) + ")";
}

}  // namespace zubrel::regtool
