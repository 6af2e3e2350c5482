// Registries for one run of regtool diff or import --dry-run: a registry file read as it is, or a
// .reg file loaded into a registry in a temporary folder, or a copy of a registry there.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "diff_operand.h"
#include "platform/registry/device_registry.h"
#include "platform/regload/device_file.h"
#include "platform/regload/reg_loader.h"
#include "platform/regload/reg_parser.h"
#include "regfile/diff_source.h"
#include "regfile/reg_tree.h"
#include "registry/registry_store.h"

namespace zubrel::regtool {

// A private temporary folder, removed with everything in it when the object ends. The
// registries made in it must end first.
class ScratchFolder {
  public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // A new registry in the folder (made on first use), empty or filled with the factory
    // registry; null, and the reason on `err`, on failure.
    std::unique_ptr<platform::registry::DeviceRegistry> NewRegistry(
        std::ostream& err, platform::regload::Seed seed = platform::regload::Seed::Empty);
    // A copy of `registry` in the folder, made from one state of it, opened as a registry of its
    // own; null, and the reason on `err`, on failure.
    std::unique_ptr<platform::registry::DeviceRegistry> CopyOf(
        platform::registry::DeviceRegistry& registry, std::ostream& err);
    // The path of a copy of `registry` saved in the folder from one state of it, not opened;
    // "" (the reason on `err`) on failure.
    std::string SaveCopyOf(platform::registry::DeviceRegistry& registry, std::ostream& err);

    // The registry file whose bytes are `bytes` (a registry read from a pipe), written into the
    // folder and opened there; null, and the reason on `err`, on failure.
    std::unique_ptr<platform::registry::DeviceRegistry> FromBytes(std::string_view bytes,
                                                                  std::ostream& err);

  private:
    // The path of a file not made yet in the folder; "" (the reason on `err`) on failure.
    std::string NewPath(std::ostream& err);

    std::filesystem::path m_path;
    unsigned m_files = 0;
};

// One side of a diff: a registry, or a .reg file held in memory as the registry its import into
// an empty one gives.
class DiffSide {
  public:
    explicit DiffSide(std::unique_ptr<platform::registry::DeviceRegistry> registry);
    explicit DiffSide(std::unique_ptr<regfile::RegTree> tree) : m_tree(std::move(tree)) {}

    const regfile::DiffSource& Source() const;

  private:
    std::unique_ptr<platform::registry::DeviceRegistry> m_registry;
    std::unique_ptr<registry::RegistryStore> m_store;
    std::unique_ptr<regfile::StoreDiffSource> m_storeSource;
    std::unique_ptr<regfile::RegTree> m_tree;
};

// A .reg operand parsed, before it becomes a side: work on nothing shared, which may run beside
// the other operand's.
struct ParsedOperand {
    std::string name;
    platform::regload::RegParseResult parsed;
    std::unique_ptr<regfile::RegTree> tree;  // none for a file the tree does not model
    bool outOfMemory = false;
};
ParsedOperand ParseOperand(DiffOperand operand, const platform::regload::LoadOptions& options);

// The side of a parsed operand, its warnings and errors on `err` as import tells them: the tree,
// or for a file that deletes keys or values or names items beyond the engine's limits, its
// operations loaded into a new registry in `scratch`. Null on failure, the reason told.
std::unique_ptr<DiffSide> SideOf(ParsedOperand operand, ScratchFolder& scratch, std::ostream& err);

// An operand read once: a registry file opened where it is (never created), a registry read
// from a pipe copied into `scratch`, or .reg text as SideOf makes it. Null on failure, the
// reason told.
std::unique_ptr<DiffSide> OpenDiffSide(DiffOperand operand,
                                       const platform::regload::LoadOptions& options,
                                       ScratchFolder& scratch, std::ostream& err);

}  // namespace zubrel::regtool
