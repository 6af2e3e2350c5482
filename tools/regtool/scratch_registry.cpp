// Temporary registries for diff and import --dry-run: .reg files loaded, and copies of a registry.
#include "scratch_registry.h"

#include <stdlib.h>

#include <fstream>
#include <new>
#include <ostream>
#include <string_view>
#include <system_error>

#include "open_failure.h"
#include "platform/regload/reg_apply.h"
#include "platform/regload/reg_parser.h"

namespace zubrel::regtool {

namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::DeviceRegistry;
using platform::registry::FileAccess;

// Makes temporary registries and turns diff operands into sides that can be compared.
// ScratchFolder hands out file paths in one lazily made folder, and its other methods fill such a
// path by seeding, copying or writing bytes before opening it. OpenDiffSide picks the route for an
// operand: a registry opened in place, registry bytes copied to the folder, or .reg text sent
// through ParseOperand and SideOf. Failures are told on the error stream and come back as null or
// an empty path, so callers only test the result.
void TellOpenFailure(const std::string& file, const DeviceRegistry::OpenResult& opened,
                     std::ostream& err) {
    err << "regtool: " << OpenFailureText(file, opened) << '\n';
}

}  // namespace

// An empty path means that no folder was ever made. The error_code overload keeps a failed removal
// from throwing out of the destructor.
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
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string and
        // holds the real folder name afterwards.
        if (error || ::mkdtemp(pattern.data()) == nullptr) {
            err << "regtool: cannot make a temporary folder in "
                << std::filesystem::temp_directory_path(error).string() << "\n";
            return {};
        }
        // Set only after success, so a failed call leaves the path empty and the next call tries
        // again.
        m_path = pattern;
    }
    // The counter gives each call its own name, scratch-0.db, then scratch-1.db. Only the name is
    // made here; the caller creates the file.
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
    // Closing writes out what is still buffered, so the test below also catches a late write
    // error, and the file is complete before the engine opens it.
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

// The registry must not be null. Each member refers to the one before it, so their declaration
// order in the class matters: it builds the registry first and destroys it last.
DiffSide::DiffSide(std::unique_ptr<DeviceRegistry> registry)
    : m_registry(std::move(registry)),
      m_store(std::make_unique<registry::RegistryStore>(*m_registry)),
      m_storeSource(std::make_unique<regfile::StoreDiffSource>(*m_store)) {}

const regfile::DiffSource& DiffSide::Source() const {
    // Each constructor sets either the tree or the store source, so when there is no tree the
    // other pointer is valid.
    return m_tree ? static_cast<const regfile::DiffSource&>(*m_tree) : *m_storeSource;
}

ParsedOperand ParseOperand(DiffOperand operand, const platform::regload::LoadOptions& options) {
    ParsedOperand result;
    result.name = operand.name;
    // Running out of memory is recorded in the result instead of thrown or printed, since this
    // function has no error stream; SideOf reports it later. Partial results are dropped first.
    try {
        result.parsed =
            platform::regload::ParseRegFile(std::move(operand.bytes), result.name, options);
        if (result.parsed.error.empty()) {
            result.tree = regfile::RegTree::Build(result.parsed.operations);
        }
    } catch (const std::bad_alloc&) {
        result.parsed = {};
        result.tree.reset();
        result.outOfMemory = true;
    }
    return result;
}

std::unique_ptr<DiffSide> SideOf(ParsedOperand operand, ScratchFolder& scratch, std::ostream& err) {
    if (operand.outOfMemory) {
        err << "regtool: " << operand.name << ": not enough memory to read it\n";
        return nullptr;
    }
    // Warnings are printed even when an error follows and no side is made.
    for (const std::string& warning : operand.parsed.warnings) {
        err << warning << '\n';
    }
    if (!operand.parsed.error.empty()) {
        err << operand.parsed.error << '\n';
        return nullptr;
    }
    // The tree already stands for the result of the import, so no scratch registry is needed.
    if (operand.tree) {
        return std::make_unique<DiffSide>(std::move(operand.tree));
    }
    std::unique_ptr<DeviceRegistry> registry = scratch.NewRegistry(err);
    if (!registry) {
        return nullptr;
    }
    std::string error;
    Status status = ERROR_SUCCESS;
    try {
        // All operations run inside one RunBatch call, whose status decides the outcome. On
        // failure the local registry is closed on return, so a partly loaded one never becomes a
        // side.
        status = registry->RunBatch([&] {
            return platform::regload::ApplyRegOperations(*registry, operand.parsed.operations,
                                                         operand.name, &error);
        });
    } catch (const std::bad_alloc&) {
        err << "regtool: " << operand.name << ": not enough memory to read it\n";
        return nullptr;
    }
    if (status != ERROR_SUCCESS) {
        // The detailed text from applying the operations is preferred; the status text stands in
        // when there is none.
        err << (error.empty() ? operand.name + ": " + platform::StatusText(status) : error) << '\n';
        return nullptr;
    }
    return std::make_unique<DiffSide>(std::move(registry));
}

std::unique_ptr<DiffSide> OpenDiffSide(DiffOperand operand,
                                       const platform::regload::LoadOptions& options,
                                       ScratchFolder& scratch, std::ostream& err) {
    // Copied first because the operand may be moved away below, and the handler still needs its
    // name for the message.
    const std::string name = operand.name;
    try {
        // Tested before isRegistry: an operand opened by name is read from its own file, and its
        // bytes are not used.
        if (operand.openByName) {
            DeviceRegistry::OpenResult opened =
                DeviceRegistry::Open(operand.name, FileAccess::Read);
            if (!opened.registry) {
                TellOpenFailure(operand.name, opened, err);
                return nullptr;
            }
            return std::make_unique<DiffSide>(std::move(opened.registry));
        }
        if (operand.isRegistry) {
            std::unique_ptr<DeviceRegistry> copy = scratch.FromBytes(operand.bytes.Bytes(), err);
            return copy ? std::make_unique<DiffSide>(std::move(copy)) : nullptr;
        }
        return SideOf(ParseOperand(std::move(operand), options), scratch, err);
    } catch (const std::bad_alloc&) {
        err << "regtool: " << name << ": not enough memory to read it\n";
        return nullptr;
    }
}

}  // namespace zubrel::regtool
