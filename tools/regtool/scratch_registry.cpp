// Temporary registries for diff and import --dry-run: .reg files loaded, and copies of a registry.
#include "scratch_registry.h"

#include <stdlib.h>

#include <fstream>
#include <ostream>
#include <string_view>
#include <system_error>

#include "open_failure.h"

namespace zubrel::regtool {

namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::DeviceRegistry;
using platform::registry::FileAccess;

void TellOpenFailure(const std::string& file, const DeviceRegistry::OpenResult& opened,
                     std::ostream& err) {
    err << "regtool: " << OpenFailureText(file, opened) << '\n';
}

}  // namespace

ScratchFolder::~ScratchFolder() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string ScratchFolder::NewPath(std::ostream& err) {
    if (m_path.empty()) {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "zubrel-regtool-XXXXXX").string();
        if (error || ::mkdtemp(pattern.data()) == nullptr) {
            err << "regtool: cannot make a temporary folder in "
                << std::filesystem::temp_directory_path(error).string() << "\n";
            return {};
        }
        m_path = pattern;
    }
    return (m_path / ("scratch-" + std::to_string(m_files++) + ".db")).string();
}

std::unique_ptr<DeviceRegistry> ScratchFolder::NewRegistry(std::ostream& err,
                                                           platform::regload::Seed seed) {
    const std::string file = NewPath(err);
    if (file.empty()) {
        return nullptr;
    }
    DeviceRegistry::OpenResult opened = platform::regload::OpenDeviceRegistry(file, seed);
    if (!opened.registry) {
        TellOpenFailure(file, opened, err);
    }
    return std::move(opened.registry);
}

std::string ScratchFolder::SaveCopyOf(DeviceRegistry& registry, std::ostream& err) {
    const std::string file = NewPath(err);
    if (file.empty()) {
        return {};
    }
    const Status saved = registry.SaveCopy(file);
    if (saved != ERROR_SUCCESS) {
        err << "regtool: cannot copy " << registry.Path() << " to " << file << ": "
            << platform::StatusText(saved) << " (" << saved << ")\n";
        return {};
    }
    return file;
}

std::unique_ptr<DeviceRegistry> ScratchFolder::CopyOf(DeviceRegistry& registry, std::ostream& err) {
    const std::string file = SaveCopyOf(registry, err);
    if (file.empty()) {
        return nullptr;
    }
    DeviceRegistry::OpenResult opened = DeviceRegistry::Open(file, FileAccess::Change);
    if (!opened.registry) {
        TellOpenFailure(file, opened, err);
    }
    return std::move(opened.registry);
}

std::unique_ptr<DeviceRegistry> ScratchFolder::FromBytes(std::string_view bytes,
                                                         std::ostream& err) {
    const std::string file = NewPath(err);
    if (file.empty()) {
        return nullptr;
    }
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        err << "regtool: cannot write " << file << "\n";
        return nullptr;
    }
    DeviceRegistry::OpenResult opened = DeviceRegistry::Open(file, FileAccess::Change);
    if (!opened.registry) {
        TellOpenFailure(file, opened, err);
    }
    return std::move(opened.registry);
}

std::unique_ptr<DeviceRegistry> OpenRegistryOperand(DiffOperand operand,
                                                    const platform::regload::LoadOptions& options,
                                                    ScratchFolder& scratch, std::ostream& err) {
    if (operand.openByName) {
        DeviceRegistry::OpenResult opened = DeviceRegistry::Open(operand.name, FileAccess::Read);
        if (!opened.registry) {
            TellOpenFailure(operand.name, opened, err);
        }
        return std::move(opened.registry);
    }
    if (operand.isRegistry) {
        return scratch.FromBytes(operand.bytes.Bytes(), err);
    }
    std::unique_ptr<DeviceRegistry> registry = scratch.NewRegistry(err);
    if (!registry) {
        return nullptr;
    }
    const platform::regload::LoadResult loaded =
        platform::regload::LoadRegBytes(*registry, std::move(operand.bytes), operand.name, options);
    for (const std::string& warning : loaded.warnings) {
        err << warning << '\n';
    }
    if (loaded.status != ERROR_SUCCESS) {
        err << (loaded.error.empty() ? operand.name + ": " + platform::StatusText(loaded.status)
                                     : loaded.error)
            << '\n';
        return nullptr;
    }
    return registry;
}

}  // namespace zubrel::regtool
