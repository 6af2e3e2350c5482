// A device registry read for a comparison.
#include "regfile/diff_source.h"

#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::regfile {

using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;

namespace {

// Adapts the registry store to the comparison's interface by carrying each key handle inside a
// 64-bit node and casting it back on every call. Nodes gained from Open or OpenListed go back
// through Close. OpenListed and VisitSubkeys fill the same name buffer, although both are const,
// so one object must not serve two threads at once.
KeyHandle Handle(DiffSource::Node node) {
    return KeyHandle{static_cast<std::uint32_t>(node)};
}

}  // namespace

DiffSource::Node StoreDiffSource::Root(registry::RootKey root) const {
    return static_cast<Node>(registry::RootHandle(root));
}

Status StoreDiffSource::Open(Node parent, std::u16string_view name, Node* child) const {
    KeyHandle opened = platform::registry::kNullHandle;
    const Status status = m_store.OpenKey(Handle(parent), name, &opened);
    *child = static_cast<Node>(opened);
    // The interface promises a single code for a missing subkey, so the store's other one is
    // folded into it.
    return status == platform::ERROR_PATH_NOT_FOUND ? platform::ERROR_FILE_NOT_FOUND : status;
}

Status StoreDiffSource::OpenListed(Node parent, std::uint32_t position, std::u16string_view name,
                                   Node* child) const {
    KeyHandle opened = platform::registry::kNullHandle;
    auto units = static_cast<std::uint32_t>(m_name.size());
    if (m_store.OpenSubkeyAt(Handle(parent), position, m_name.data(), &units, &opened) ==
        ERROR_SUCCESS) {
        // The place is trusted only if the name there matches unit for unit, letter case included;
        // otherwise that key is closed and the lookup goes by name.
        if (std::u16string_view(m_name.data(), units) == name) {
            *child = static_cast<Node>(opened);
            return ERROR_SUCCESS;
        }
        m_store.CloseKey(opened);
    }
    return Open(parent, name, child);
}

void StoreDiffSource::Close(Node node) const {
    m_store.CloseKey(Handle(node));
}

Status StoreDiffSource::VisitValues(Node key, const ValueVisitor& visit) const {
    return m_store.VisitValues(Handle(key), visit);
}

// The visitor gets a view into the shared buffer, which the next step overwrites, so it must copy
// any name it keeps.
Status StoreDiffSource::VisitSubkeys(Node key, const NameVisitor& visit) const {
    std::vector<char16_t>& name = m_name;
    for (std::uint32_t index = 0;; ++index) {
        // Set anew each round, because the call replaces the capacity with the length of the name
        // found.
        auto units = static_cast<std::uint32_t>(name.size());
        const Status status = m_store.EnumSubkey(Handle(key), index, name.data(), &units);
        if (status == ERROR_NO_MORE_ITEMS) {
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
        if (const Status visited = visit(std::u16string_view(name.data(), units));
            visited != ERROR_SUCCESS) {
            return visited;
        }
    }
}

Status StoreDiffSource::RunSnapshot(const std::function<Status()>& body) const {
    return m_store.RunSnapshot(body);
}

}  // namespace zubrel::regfile
