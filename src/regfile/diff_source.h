// DiffSource: a registry as the comparison reads it, either a device registry or a .reg file
// held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/status.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"

namespace zubrel::regfile {

class DiffSource {
  public:
    // A key of the source; what it means is the source's own.
    using Node = std::uint64_t;
    using ValueVisitor = std::function<platform::Status(
        std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data)>;
    using NameVisitor = std::function<platform::Status(std::u16string_view name)>;

    virtual ~DiffSource() = default;

    virtual Node Root(registry::RootKey root) const = 0;
    // The subkey `name` (any letter case) of `parent`; ERROR_FILE_NOT_FOUND when there is none.
    // An opened node is closed with Close.
    virtual platform::Status Open(Node parent, std::u16string_view name, Node* child) const = 0;
    // The subkey `name` that VisitSubkeys listed at `position` (from 0) within the same snapshot;
    // a source that can open it by its place skips the lookup by name.
    virtual platform::Status OpenListed(Node parent, std::uint32_t position,
                                        std::u16string_view name, Node* child) const {
        (void)position;
        return Open(parent, name, child);
    }
    virtual void Close(Node node) const = 0;
    // The key's values and subkeys in the order the registry lists them; a failing visit stops
    // and gives its status.
    virtual platform::Status VisitValues(Node key, const ValueVisitor& visit) const = 0;
    virtual platform::Status VisitSubkeys(Node key, const NameVisitor& visit) const = 0;
    // `body` sees one state of the source.
    virtual platform::Status RunSnapshot(const std::function<platform::Status()>& body) const = 0;
};

// A device registry, through its store.
class StoreDiffSource final : public DiffSource {
  public:
    explicit StoreDiffSource(const registry::RegistryStore& store) : m_store(store) {}

    Node Root(registry::RootKey root) const override;
    platform::Status Open(Node parent, std::u16string_view name, Node* child) const override;
    platform::Status OpenListed(Node parent, std::uint32_t position, std::u16string_view name,
                                Node* child) const override;
    void Close(Node node) const override;
    platform::Status VisitValues(Node key, const ValueVisitor& visit) const override;
    platform::Status VisitSubkeys(Node key, const NameVisitor& visit) const override;
    platform::Status RunSnapshot(const std::function<platform::Status()>& body) const override;

  private:
    const registry::RegistryStore& m_store;
    // Subkey names up to the engine's own limit fit at once; reused from key to key.
    mutable std::vector<char16_t> m_name =
        std::vector<char16_t>(platform::registry::kEngineMaxNameUnits + 1);
};

}  // namespace zubrel::regfile
