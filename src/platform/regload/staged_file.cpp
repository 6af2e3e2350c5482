// The staged .reg file: records in the spill, and the tree of a plain file's keys.
#include "platform/regload/staged_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/registry/case_fold.h"

namespace zubrel::platform::regload {
namespace {

// A record: this head, then the value's name units and data bytes, or for a key each name as
// its count of units (32 bits) and its units; padded to 8 bytes, so that every record and the
// units in it stay aligned where the spill is read.
struct RecordHead {
    std::uint64_t lineAndKind;  // the line shifted left by two, the kind in the low bits
    std::uint32_t type;
    std::uint32_t first;   // values: the name's units; keys: the root's number
    std::uint32_t second;  // values: the data's bytes; keys: the count of names
    // The bytes after the head, before padding; readers add the head and pad the sum to find the
    // next record.
    std::uint32_t payload;
};
// The fields fill the 24 bytes exactly, so no unset padding reaches the spill, and as 24 is a
// multiple of 8 the payload starts aligned too.
static_assert(sizeof(RecordHead) == 24);

// Rounds up to a multiple of 8: a head and 5 bytes, 29, become 32, while 32 stays 32.
constexpr std::uint64_t Padded(std::uint64_t bytes) {
    return (bytes + 7) / 8 * 8;
}

constexpr std::uint8_t kZeros[8] = {};

std::uint32_t Checked32(std::size_t size) {
    // A size that does not fit throws instead of being cut, since a shortened count would send the
    // readers to the wrong place in the spill.
    if (size > UINT32_MAX) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t>(size);
}

}  // namespace

// The four roots are entries without name or parent, so a root's number is also its index in
// m_keys.
StagedFile::StagedFile() : m_keys(4) {}

void StagedFile::Record(RegOperationKind kind, std::size_t line, std::uint32_t type,
                        std::uint32_t first, std::uint32_t second, std::size_t payload) {
    // The payload's size is checked before anything is appended, so an oversized record throws
    // without leaving a head behind.
    const RecordHead head{(static_cast<std::uint64_t>(line) << 2) | static_cast<std::uint8_t>(kind),
                          type, first, second, Checked32(payload)};
    m_spill.Append(&head, sizeof head);
}

void StagedFile::EndRecord(std::size_t payload) {
    // With a payload of 10 bytes the record takes 34, is padded to 40 and gets 6 zeros; more than
    // 7 are not needed.
    m_spill.Append(kZeros, Padded(sizeof(RecordHead) + payload) - sizeof(RecordHead) - payload);
}

void StagedFile::AddKey(RegOperationKind kind, std::size_t line, registry::KeyHandle root,
                        std::span<const std::u16string_view> components) {
    // This has to precede Record: the old section ends at the spill's present size, and this key's
    // record would otherwise be read as one of its values.
    EndSection();
    // The root is kept as its distance from the first root handle; Replay adds that handle back.
    const std::uint32_t rootNumber =
        static_cast<std::uint32_t>(root) - static_cast<std::uint32_t>(registry::kClassesRootHandle);
    // Names of 3 and 4 units give 4 + 6 + 4 + 8 = 22 bytes.
    std::size_t payload = 0;
    for (const std::u16string_view name : components) {
        payload += sizeof(std::uint32_t) + name.size() * sizeof(char16_t);
    }
    Record(kind, line, 0, rootNumber, Checked32(components.size()), payload);
    for (const std::u16string_view name : components) {
        const std::uint32_t units = Checked32(name.size());
        m_spill.Append(&units, sizeof units);
        m_spill.Append(name.data(), name.size() * sizeof(char16_t));
    }
    EndRecord(payload);
    if (kind == RegOperationKind::OpenKey) {
        ++m_keySections;
    }
    if (!m_plain) {
        return;
    }
    // The deletion is already in the spill, so Replay still delivers it after the tree is gone.
    if (kind == RegOperationKind::DeleteKey) {
        DropTree();
        return;
    }
    // The same names under another root are other keys, so the last path must not be reused across
    // roots.
    if (rootNumber != m_lastRoot) {
        m_lastKeys.clear();
        m_lastRoot = rootNumber;
    }
    // The start this path shares with the last one leads to the same keys.
    std::size_t shared = 0;
    // This compares exactly, without folding case. A name that differs just in case ends the
    // shared start, and Child then finds the existing key.
    const auto same = [](std::u16string_view a, std::u16string_view b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 2) == 0);
    };
    while (shared < components.size() && shared < m_lastKeys.size() &&
           same(m_keys[m_lastKeys[shared]].Name(), components[shared])) {
        ++shared;
    }
    // After A\B\C, the path A\B\D keeps the keys of A and B and looks up just D.
    m_lastKeys.resize(shared);
    std::uint32_t current = shared > 0 ? m_lastKeys.back() : rootNumber;
    for (std::size_t n = shared; n < components.size(); ++n) {
        current = Child(current, components[n], line);
        m_lastKeys.push_back(current);
    }
    Key& key = m_keys[current];
    // A key made as a step of a longer path has no section yet, so [A\B] followed by [A] stays
    // plain, while a second [A] does not. DropTree destroys what `key` refers to, so nothing may
    // use it afterwards.
    if (key.hasSection) {
        DropTree();
        return;
    }
    key.hasSection = true;
    // Taken after the key's record is complete, so the range starts at the first value; it stays
    // empty if none follows.
    key.valuesAt = m_spill.size();
    key.valuesEnd = key.valuesAt;
    m_section = current;
    // Names must be unique within one section, so the next key may set the same ones again.
    m_sectionIndex.Clear();
    m_sectionText.clear();
    m_sectionEnds.clear();
}

std::uint32_t StagedFile::Child(std::uint32_t parent, std::u16string_view name, std::size_t line) {
    // The parent goes into the hash and is compared again on a match, so equal names under
    // different parents stay separate keys.
    const std::uint64_t hash = registry::FoldedNameHash(name, parent);
    const std::uint32_t found = m_keyIndex.Find(hash, [&](std::uint32_t key) {
        return m_keys[key].parent == parent && registry::NamesEqualFolded(m_keys[key].Name(), name);
    });
    if (found != registry::NameIndex::kNone) {
        return found;
    }
    // kNone means "no key", so it must not become a key's number.
    if (m_keys.size() >= kNone) {
        throw std::bad_alloc();
    }
    const auto key = static_cast<std::uint32_t>(m_keys.size());
    char16_t* stored = m_names.Allocate(name.size());
    std::copy(name.begin(), name.end(), stored);
    Key child;
    child.name = stored;
    child.units = Checked32(name.size());
    child.parent = parent;
    // The new child goes to the head of the chain: after A, B and C the parent points to C, C to B
    // and B to A, so a walk meets them in reverse order.
    child.previous = m_keys[parent].lastChild;
    child.line = line;
    m_keys.push_back(child);
    m_keys[parent].lastChild = key;
    m_keyIndex.Insert(hash, key);
    return key;
}

void StagedFile::AddValue(RegOperationKind kind, std::size_t line, std::u16string_view name,
                          std::uint32_t type, std::span<const std::uint8_t> data) {
    const std::size_t payload = name.size() * sizeof(char16_t) + data.size();
    Record(kind, line, type, Checked32(name.size()), Checked32(data.size()), payload);
    m_spill.Append(name.data(), name.size() * sizeof(char16_t));
    m_spill.Append(data.data(), data.size());
    EndRecord(payload);
    if (kind == RegOperationKind::SetValue) {
        ++m_valueSets;
    }
    if (!m_plain) {
        return;
    }
    if (kind == RegOperationKind::DeleteValue) {
        DropTree();
        return;
    }
    const std::size_t number = m_sectionEnds.size();
    const auto nameAt = [&](std::uint32_t item) {
        // The names lie end to end in m_sectionText. With ends 3, 3 and 8, item 1 is the empty
        // name and item 2 runs from 3 to 8.
        const std::size_t begin = item == 0 ? 0 : m_sectionEnds[item - 1];
        return std::u16string_view(m_sectionText).substr(begin, m_sectionEnds[item] - begin);
    };
    // The index holds just the number; the name's text and end must be appended below before a
    // later lookup asks nameAt for it.
    if (!m_sectionIndex.InsertUnique(
            registry::FoldedNameHash(name, 0), static_cast<std::uint32_t>(number),
            [&](std::uint32_t item) { return registry::NamesEqualFolded(nameAt(item), name); })) {
        DropTree();
        return;
    }
    m_sectionText.append(name);
    m_sectionEnds.push_back(m_sectionText.size());
}

void StagedFile::EndSection() {
    if (m_plain && m_section != kNone) {
        m_keys[m_section].valuesEnd = m_spill.size();
    }
    m_section = kNone;
}

void StagedFile::DropTree() {
    m_plain = false;
    m_section = kNone;
    // Swapping with an empty container releases the memory, which clear() need not do. The roots
    // go as well, so KeyAt and SectionValues may be used just while Plain() holds.
    std::deque<Key>().swap(m_keys);
    m_names = BlockArena<char16_t>();
    m_keyIndex = registry::NameIndex();
    m_sectionIndex = registry::NameIndex();
    std::u16string().swap(m_sectionText);
    std::vector<std::size_t>().swap(m_sectionEnds);
    std::vector<std::uint32_t>().swap(m_lastKeys);
}

Status StagedFile::Finish(std::string* why) {
    // The last section has no following key to close it.
    EndSection();
    // The index is not needed to apply the tree.
    m_keyIndex = registry::NameIndex();
    m_sectionIndex = registry::NameIndex();
    return m_spill.Finish(why);
}

Status StagedFile::SectionValues(std::uint32_t key, std::uint64_t until, std::vector<Value>* values,
                                 std::string* why) {
    values->clear();
    const Key& owner = m_keys[key];
    const std::uint64_t bytes = owner.valuesEnd - owner.valuesAt;
    // An empty view means a failed read below, so a section without values has to return first.
    if (bytes == 0) {
        return ERROR_SUCCESS;
    }
    const std::span<const std::uint8_t> records =
        m_spill.View(owner.valuesAt, static_cast<std::size_t>(bytes), until);
    if (records.empty()) {
        return m_spill.Finish(why);
    }
    for (std::size_t at = 0; at < records.size();) {
        RecordHead head;
        std::memcpy(&head, records.data() + at, sizeof head);
        const std::uint8_t* payload = records.data() + at + sizeof head;
        Value value;
        value.line = static_cast<std::size_t>(head.lineAndKind >> 2);
        value.type = head.type;
        value.name = std::u16string_view(reinterpret_cast<const char16_t*>(payload), head.first);
        value.data =
            std::span<const std::uint8_t>(payload + head.first * sizeof(char16_t), head.second);
        values->push_back(value);
        // The stored payload is unpadded, so the step rounds up as EndRecord did.
        at += Padded(sizeof head + head.payload);
    }
    return ERROR_SUCCESS;
}

Status StagedFile::Replay(RegSink& sink, std::string* why) {
    std::vector<std::u16string_view> names;
    for (std::uint64_t at = 0; at < m_spill.size();) {
        // The head is read first to learn the record's size, then the whole record. The second
        // View may invalidate the first, so the head is copied out and the payload is taken from
        // the second.
        std::span<const std::uint8_t> bytes = m_spill.View(at, sizeof(RecordHead));
        if (bytes.empty()) {
            return m_spill.Finish(why);
        }
        RecordHead head;
        std::memcpy(&head, bytes.data(), sizeof head);
        const std::uint64_t size = Padded(sizeof head + head.payload);
        bytes = m_spill.View(at, static_cast<std::size_t>(size));
        if (bytes.empty()) {
            return m_spill.Finish(why);
        }
        const std::uint8_t* payload = bytes.data() + sizeof head;
        const auto kind = static_cast<RegOperationKind>(head.lineAndKind & 3);
        const auto line = static_cast<std::size_t>(head.lineAndKind >> 2);
        if (kind == RegOperationKind::OpenKey || kind == RegOperationKind::DeleteKey) {
            names.clear();
            for (std::uint32_t i = 0; i < head.second; ++i) {
                std::uint32_t units = 0;
                // After a name of 3 units the next count starts 10 bytes further on, not aligned
                // for 32 bits, hence the copy.
                std::memcpy(&units, payload, sizeof units);
                names.emplace_back(reinterpret_cast<const char16_t*>(payload + sizeof units),
                                   units);
                payload += sizeof units + units * sizeof(char16_t);
            }
            sink.AddKey(kind, line,
                        registry::KeyHandle{
                            static_cast<std::uint32_t>(registry::kClassesRootHandle) + head.first},
                        names);
        } else {
            sink.AddValue(
                kind, line,
                std::u16string_view(reinterpret_cast<const char16_t*>(payload), head.first),
                head.type,
                std::span<const std::uint8_t>(payload + head.first * sizeof(char16_t),
                                              head.second));
        }
        at += size;
    }
    return ERROR_SUCCESS;
}

}  // namespace zubrel::platform::regload
