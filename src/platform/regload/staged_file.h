// A .reg file's changes as the parser hands them over, kept until the whole file has been read
// and found sound, so that they can then be applied all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/name_index.h"
#include "platform/regload/reg_operation.h"
#include "platform/regload/reg_sink.h"
#include "platform/regload/reg_spill.h"

namespace zubrel::platform::regload {

// Every operation goes to a spill, in file order. While the file stays plain (no deletion, no
// key named by two sections, no value named twice in a section, as an export is), the keys
// its sections name are also kept as a tree, each with where its section's values lie in the
// spill: such a file is applied from the tree and the spill, and only its keys take memory.
// Any other file is read back from the spill into an operation list.
class StagedFile : public RegSink {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // A key of the tree; numbers 0 to 3 are the four roots, from HKEY_CLASSES_ROOT. Children are
    // chained from the one that appeared last.
    struct Key {
        const char16_t* name = nullptr;
        std::uint32_t units = 0;
        std::uint32_t parent = kNone;
        std::uint32_t lastChild = kNone;
        std::uint32_t previous = kNone;  // the sibling that appeared before this one
        std::size_t line = 0;            // where the file first names it
        bool hasSection = false;
        std::uint64_t valuesAt = 0;  // the section's value records in the spill
        std::uint64_t valuesEnd = 0;

        std::u16string_view Name() const { return std::u16string_view(name, units); }
    };
    // A value set by a section; the views are valid until the next read of the spill.
    struct Value {
        std::size_t line = 0;
        std::uint32_t type = 0;
        std::u16string_view name;
        std::span<const std::uint8_t> data;
    };

    StagedFile();

    void AddKey(RegOperationKind kind, std::size_t line, registry::KeyHandle root,
                std::span<const std::u16string_view> components) override;
    void AddValue(RegOperationKind kind, std::size_t line, std::u16string_view name,
                  std::uint32_t type, std::span<const std::uint8_t> data) override;
    // After the last operation: ERROR_SUCCESS, or the spill's failure with the reason in `*why`.
    Status Finish(std::string* why);

    bool Plain() const { return m_plain; }
    // Key sections "[KEY]" and values set, as the file holds them.
    std::size_t KeySections() const { return m_keySections; }
    std::size_t ValueSets() const { return m_valueSets; }

    // Plain files: the tree, and the values of a key's section in file order. The sections
    // read next are expected before `until` (0: not known), going back from there.
    const Key& KeyAt(std::uint32_t key) const { return m_keys[key]; }
    Status SectionValues(std::uint32_t key, std::uint64_t until, std::vector<Value>* values,
                         std::string* why);
    // Any file: every operation again, in file order.
    Status Replay(RegSink& sink, std::string* why);

  private:
    std::uint32_t Child(std::uint32_t parent, std::u16string_view name, std::size_t line);
    void EndSection();
    // The file is not plain: the tree goes.
    void DropTree();
    // A record's head; its payload of `payload` bytes follows, then EndRecord pads it.
    void Record(RegOperationKind kind, std::size_t line, std::uint32_t type, std::uint32_t first,
                std::uint32_t second, std::size_t payload);
    void EndRecord(std::size_t payload);

    RegSpill m_spill;
    std::size_t m_keySections = 0;
    std::size_t m_valueSets = 0;
    bool m_plain = true;
    std::deque<Key> m_keys;
    BlockArena<char16_t> m_names;
    registry::NameIndex m_keyIndex;  // by parent and folded name
    // The keys of the last section's path, and its root.
    std::vector<std::uint32_t> m_lastKeys;
    std::uint32_t m_lastRoot = kNone;
    std::uint32_t m_section = kNone;  // the key whose section is being read
    // The names the section being read has set, to find one set twice.
    registry::NameIndex m_sectionIndex;
    std::u16string m_sectionText;
    std::vector<std::size_t> m_sectionEnds;
};

}  // namespace zubrel::platform::regload
