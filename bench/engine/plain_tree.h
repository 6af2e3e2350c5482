// A plain in-memory registry tree with the engine's read calls: the baseline of the walks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::bench {

// Nodes own their children; each node finds a child by its case-folded name in a hash map.
// A handle is a node's number; nothing is opened or closed.
class PlainTree {
  public:
    // Reads the whole registry through the engine.
    explicit PlainTree(platform::registry::DeviceRegistry& registry);

    platform::Status OpenKey(platform::registry::KeyHandle parent, std::u16string_view subpath,
                             platform::registry::KeyHandle* key);
    platform::Status EnumKey(platform::registry::KeyHandle key, std::uint32_t index, char16_t* name,
                             std::uint32_t* nameUnits, char16_t* keyClass,
                             std::uint32_t* classUnits);
    platform::Status EnumValue(platform::registry::KeyHandle key, std::uint32_t index,
                               char16_t* name, std::uint32_t* nameUnits, std::uint32_t* type,
                               std::uint8_t* data, std::uint32_t* dataBytes);
    platform::Status CloseKey(platform::registry::KeyHandle) { return platform::ERROR_SUCCESS; }

  private:
    struct Value {
        std::u16string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    struct Node {
        std::u16string name;
        std::vector<std::unique_ptr<Node>> children;  // in the engine's order
        std::vector<Value> values;
        std::unordered_map<std::u16string, Node*> byFoldedName;
        std::uint32_t number = 0;
    };

    void Fill(platform::registry::DeviceRegistry& registry, platform::registry::KeyHandle key,
              Node& node);
    Node* NodeOf(platform::registry::KeyHandle key) const;

    std::unique_ptr<Node> m_roots[4];
    std::vector<Node*> m_nodes;
    std::u16string m_folded;
    std::vector<char16_t> m_nameBuffer;
    std::vector<std::uint8_t> m_dataBuffer;
};

}  // namespace zubrel::bench
