// What one scan of a registry's rows tells a walk that tests every key name and value: where
// anything passed a test, so that the walk passes over every other key without visiting it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace zubrel::platform::registry {

// The tests a walk makes: of the name of a key below the roots, and of a value.
using KeyNameTest = std::function<bool(std::u16string_view name)>;
using ValueTest = std::function<bool(std::u16string_view name, std::uint32_t type,
                                     std::span<const std::uint8_t> data)>;
struct WalkTests {
    KeyNameTest keyName;  // empty: no key name passes
    ValueTest value;      // empty: no value passes
    // No name, and no data, of fewer units passes: the scan does not ask about them.
    std::size_t shortest = 0;
};

// Keys by row id, as DeviceRegistry::KeyId gives them.
class WalkMarks {
  public:
    // The key's name, or one of its values, or a key below it passed a test: a walk has to go
    // into it.
    bool Leads(std::int64_t key) const { return Holds(m_leads, key); }
    // One of the key's own values passed a test.
    bool HasValue(std::int64_t key) const { return Holds(m_values, key); }
    // How many keys are marked, as the scan counts them against its limit.
    std::size_t Count() const { return m_leads.size() + m_values.size(); }

    // Filled by the scan, then sorted once by Finish.
    void Clear() {
        m_leads.clear();
        m_values.clear();
    }
    void AddLead(std::int64_t key) { m_leads.push_back(key); }
    void AddValue(std::int64_t key) { m_values.push_back(key); }
    void Finish() {
        for (std::vector<std::int64_t>* keys : {&m_leads, &m_values}) {
            std::sort(keys->begin(), keys->end());
            keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
        }
    }

  private:
    static bool Holds(const std::vector<std::int64_t>& keys, std::int64_t key) {
        return std::binary_search(keys.begin(), keys.end(), key);
    }

    std::vector<std::int64_t> m_leads;
    std::vector<std::int64_t> m_values;
};

}  // namespace zubrel::platform::registry
