// Comparing registries: the patch of A and B, loaded into A, gives B (generated pairs, every
// awkward value, all four flavours); the exact forms of the patch; what no flavour can write;
// the walk's order, case-blind names and the --key scope.
#include "regfile/registry_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "generate/generate.h"
#include "generate/random_source.h"
#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "platform/regload/reg_loader.h"
#include "regfile/reg_patch_writer.h"
#include "temp_registry.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::files::MemorySink;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;
using platform::registry::kLocalMachineHandle;
using registry::RootKey;
using testsupport::TempRegistry;
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

// The position of a root here becomes the digit that opens its paths in a snapshot, so
// HKEY_LOCAL_MACHINE\K is kept as "2\K". Reordering the list changes those digits alike for both
// sides of a comparison.
constexpr KeyHandle kRoots[] = {
    platform::registry::kClassesRootHandle, platform::registry::kCurrentUserHandle,
    platform::registry::kLocalMachineHandle, platform::registry::kUsersHandle};

// Turns text into the little-endian UTF-16 bytes that a value stores: u"ab" gives 61 00 62 00 00
// 00, and without `nul` just 61 00 62 00. A NUL inside the view is kept as a unit, so a list can
// be spelled out in one literal when it is passed as a `sv` one.
Bytes Units(std::u16string_view text, bool nul = true) {
    Bytes bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // For text these two bytes are its terminator. For a list such as u"a\0"sv, which already ends
    // its last string, they are the empty string that closes the list.
    if (nul) {
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

// Every key and value of a registry with its names as stored, and the order in which each key
// lists its values and subkeys. Written without the code under test.
using Values = std::map<std::u16string, std::pair<std::uint32_t, Bytes>>;
using Snapshot = std::map<std::u16string, Values>;
// The order of enumeration, which a Snapshot loses because its maps sort by name. Two registries
// can have equal snapshots and still differ here.
struct Lists {
    std::vector<std::u16string> values;
    std::vector<std::u16string> subkeys;
};
using Orders = std::map<std::u16string, Lists>;

// Walks a key depth first through the device's own enumeration calls, filling `out` by path and,
// when asked, `orders` by the same path. Paths carry the spelling that the registry lists, so a
// key or value whose name changed only in letter case counts as a different entry.
void SnapshotKey(DeviceRegistry& device, KeyHandle key, const std::u16string& path, Snapshot& out,
                 Orders* orders) {
    // Taking the entry by reference also creates it, so a key without values still appears in the
    // snapshot. The reference outlasts the recursion below, since inserting into a std::map does
    // not move its other entries.
    Values& values = out[path];
    Lists lists;
    std::vector<char16_t> name(platform::registry::kEngineMaxNameUnits + 1);
    Bytes data(platform::registry::kEngineMaxDataBytes);
    for (std::uint32_t i = 0;; ++i) {
        // Both sizes go in as the room in the buffers and come out as what was used, so they are
        // set anew on each turn. Left as they were, a short item would shrink the room for the
        // next one.
        auto units = static_cast<std::uint32_t>(name.size());
        auto bytes = static_cast<std::uint32_t>(data.size());
        std::uint32_t type = 0;
        if (device.EnumValue(key, i, name.data(), &units, &type, data.data(), &bytes) !=
            ERROR_SUCCESS) {
            break;
        }
        lists.values.emplace_back(name.data(), units);
        // Just the first `bytes` bytes belong to this value. The rest of the buffer may still hold
        // data of a longer value read before it.
        values[lists.values.back()] = {type, Bytes(data.begin(), data.begin() + bytes)};
    }
    for (std::uint32_t i = 0;; ++i) {
        auto units = static_cast<std::uint32_t>(name.size());
        if (device.EnumKey(key, i, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        lists.subkeys.emplace_back(name.data(), units);
    }
    // The descent starts when both lists of this key are complete, and walks the gathered names
    // instead of live indexes. Each level has its own buffers, so a child's reads do not disturb
    // its parent's.
    for (const std::u16string& subkey : lists.subkeys) {
        KeyHandle child{};
        ASSERT_EQ(device.OpenKey(key, subkey, &child), ERROR_SUCCESS);
        SnapshotKey(device, child, path + u"\\" + subkey, out, orders);
        device.CloseKey(child);
    }
    // Moved last, because the loop above still reads the subkey names out of `lists`.
    if (orders != nullptr) {
        (*orders)[path] = std::move(lists);
    }
}

// Reads the four roots into one map, whose equality then compares key paths, value names, types
// and bytes exactly. `orders` is filled in the same pass, so a caller that wants both must take
// the snapshot before it looks at the orders.
Snapshot TakeSnapshot(DeviceRegistry& device, Orders* orders = nullptr) {
    Snapshot out;
    for (std::size_t i = 0; i < std::size(kRoots); ++i) {
        SnapshotKey(device, kRoots[i], std::u16string(1, static_cast<char16_t>(u'0' + i)), out,
                    orders);
    }
    return out;
}

// The list a patch should leave: the items it created (those A's list lacks by exact name) as B
// lists them, then the items A had, in A's order.
std::vector<std::u16string> ExpectedList(const std::vector<std::u16string>* inA,
                                         const std::vector<std::u16string>& inB) {
    // With A listing [a, b] and B listing [b, c, a], the first loop adds c, the only name that A
    // lacks, and the second adds a and b in A's order: [c, a, b]. A patch can put new items in
    // front, but it does not shuffle what was there.
    std::vector<std::u16string> expected;
    // Names compare exactly, so a value respelled from Respell to RESPELL counts as new here, and
    // its old spelling drops out in the second loop. A null `inA` means that A has no such key:
    // everything is new, and the result is B's own order.
    const auto inAList = [&](const std::u16string& name) {
        return inA != nullptr && std::find(inA->begin(), inA->end(), name) != inA->end();
    };
    for (const std::u16string& name : inB) {
        if (!inAList(name)) {
            expected.push_back(name);
        }
    }
    if (inA != nullptr) {
        for (const std::u16string& name : *inA) {
            if (std::find(inB.begin(), inB.end(), name) != inB.end()) {
                expected.push_back(name);
            }
        }
    }
    return expected;
}

// Every list of the patched registry, against the lists of A and B.
void ExpectOrders(const Orders& a, const Orders& b, const Orders& patched) {
    // Equal counts, together with the lookup of each of B's paths below, show that the two
    // registries have the same set of keys. The count alone would miss one key standing in for
    // another.
    ASSERT_EQ(patched.size(), b.size());
    for (const auto& [path, lists] : b) {
        const auto inA = a.find(path);
        // A key that B spells otherwise is not found in A by its exact path, so it is judged like
        // a new one. That fits a patch that deletes such a key and makes it again whole.
        const Lists* before = inA == a.end() ? nullptr : &inA->second;
        const Lists& after = patched.at(path);
        EXPECT_EQ(after.values, ExpectedList(before ? &before->values : nullptr, lists.values))
            << "values of " << platform::files::Utf16ToUtf8(path);
        EXPECT_EQ(after.subkeys, ExpectedList(before ? &before->subkeys : nullptr, lists.subkeys))
            << "subkeys of " << platform::files::Utf16ToUtf8(path);
    }
}

// What one comparison gave. The bytes are whatever reached the sink, also when the writer refused
// something, so the status has to be looked at before the bytes are taken for a patch.
struct Patch {
    Status status = ERROR_SUCCESS;
    std::string reason;
    std::string bytes;
};

// Compares the two registries and sends the differences straight into a patch writer over a memory
// sink. The default root and subpath take in the whole of both; KeyScope passes a root and a path
// to narrow this.
Patch MakePatch(DeviceRegistry& a, DeviceRegistry& b, ExportFormat format,
                RootKey root = RootKey::None, std::u16string_view subpath = u"") {
    MemorySink sink;
    RegPatchWriter writer(sink, format);
    const DiffResult result = DiffRegistries(registry::RegistryStore(a), registry::RegistryStore(b),
                                             root, subpath, writer);
    // On success the verdict and the output must agree: equal registries write not even the
    // header, and a difference writes something. After a refusal the two may be out of step, so
    // nothing is expected of them then.
    if (result.status == ERROR_SUCCESS) {
        EXPECT_EQ(result.differ, !sink.Bytes().empty());
    }
    return {result.status, result.reason, sink.Bytes()};
}

// The patch as the loader reads it, a RegEdit4 one literally as it is written.
void Apply(DeviceRegistry& target, const std::string& patch, ExportFormat format) {
    platform::regload::LoadOptions options;
    // Set for the one flavour that is written for a literal reader. The RegEdit5 patch has the
    // same REGEDIT4 header, so the loader cannot be left to tell them apart and has to be told by
    // the caller.
    options.literal = format == ExportFormat::RegEdit4;
    const platform::regload::LoadResult loaded =
        platform::regload::LoadRegText(target, patch, "patch.reg", options);
    EXPECT_EQ(loaded.status, ERROR_SUCCESS) << loaded.error;
    // A warning fails the test as an error does, since a patch that loads with a complaint is not
    // exact. The first warning is read just when the check fails, which is when the list is known
    // to have one.
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
}

// A type and raw bytes that need not suit it, such as a REG_DWORD of three bytes or a REG_SZ with
// no terminator. A patch has to bring back both exactly as they are.
struct Awkward {
    std::uint32_t type;
    Bytes data;
};

// Data that the flavours' own forms get wrong when written plainly, and some that they do not.
// With `wide`, also data that no 8-bit flavour holds (characters outside the code page, odd
// lengths of text).
std::vector<Awkward> AwkwardValues(bool wide) {
    // Ten thousand bytes that run through all 256 values before they repeat, as 7 is odd: byte 36
    // is 252 and byte 37 is 259 - 256 = 3. Lost or swapped stretches of long data thus show up in
    // a comparison.
    Bytes big(10000);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i * 7);
    }
    // Near twins are listed on purpose: no data at all, and Units(u""), which is the two bytes of
    // a NUL, must come back as different values. The euro sign appears here in a REG_SZ but not in
    // a list, because the code page has a byte for it while a list needs units up to 0xFF.
    std::vector<Awkward> values{
        {registry::REG_SZ, Units(u"plain")},
        {registry::REG_SZ, Units(u"say \"hi\"\r\nC:\\dir\\ \"quoted\" line\nlast \"")},
        {registry::REG_SZ, Units(u"ends in a break\r\n")},
        {registry::REG_SZ, Units(u"ab", false)},           // no NUL
        {registry::REG_SZ, {'a', 0, 0, 0, 'x', 0, 0, 0}},  // bytes after the NUL
        {registry::REG_SZ, {}},                            // nothing at all
        {registry::REG_SZ, Units(u"")},                    // the NUL alone
        {registry::REG_SZ, Units(u"caf\xE9 \x20AC")},
        {registry::REG_SZ, Units(std::u16string(3000, u'x'))},  // over 4096 bytes
        {registry::REG_EXPAND_SZ, Units(u"%windir%\\x")},
        {registry::REG_BINARY, {}},
        {registry::REG_BINARY, big},
        {registry::REG_DWORD, {1, 2, 3, 4}},
        {registry::REG_DWORD, {1, 2, 3}},
        {registry::REG_DWORD, {}},
        {registry::REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {registry::REG_MULTI_SZ, Units(u"a\0b\0"sv, true)},
        {registry::REG_MULTI_SZ, Units(u"with \"quote\"\0\"\",\"\0"sv, true)},
        {registry::REG_MULTI_SZ, Units(u"no\0end"sv, false)},
        {registry::REG_MULTI_SZ, {}},
        {registry::REG_MULTI_SZ, Units(u"")},
        {registry::REG_MULTI_SZ, Units(u"line\r\nbreak\0"sv, true)},
        {registry::REG_MULTI_SZ, Units(u"caf\xE9\0"sv, true)},
        {registry::REG_NONE, {9, 8}},
        {registry::REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}},
        {registry::REG_LINK, Units(u"link")},
        {registry::REG_RESOURCE_LIST, {1}},
        {11, {0xAB}},
        {0xFFFF, {}},
        {0x80000001u, {1, 2, 3}},
    };
    if (wide) {
        // These go beyond code page 1252 or beyond whole UTF-16 units: Greek and Cyrillic, a
        // surrogate pair, a lone surrogate, and data of three bytes. U+0080 is here because byte
        // 0x80 of that code page reads back as the euro sign.
        values.push_back({registry::REG_SZ, Units(u"Ελληνικά \xD801\xDC00 \xD800 lone")});
        values.push_back({registry::REG_MULTI_SZ, Units(u"Данные\0\xD801\xDC00\0"sv, true)});
        values.push_back({registry::REG_MULTI_SZ, {'a', 0, 0}});  // odd length
        values.push_back({registry::REG_SZ, {'a', 0, 'b'}});      // odd length
        values.push_back({registry::REG_SZ, Units(u"\x80 and \x81")});
        values.push_back({registry::REG_MULTI_SZ, Units(u"caf\xE9\0\x20AC\0"sv, true)});
    }
    return values;
}

std::vector<std::u16string> AwkwardNames(bool wide) {
    // The empty name is the key's default value. "Default" and "default" fall on one value, since
    // the registry ignores case in names, so setting both in turn leaves one value with the later
    // data.
    std::vector<std::u16string> names{
        u"",         u"Default",   u"default",   u"q\"b",     u"back\\slash\\", u"line\r\nbreak",
        u"cr\ronly", u"tab\tname", u"trailing ", u" leading", u"semi;colon",    u"[bracket]",
        u"@",        u"caf\xE9",   u"a\" b"};
    if (wide) {
        // Three of these have a quote that an equals sign or a line break follows, which a
        // RegEdit4 patch, read literally, cannot carry in a name. The narrow list serves both
        // 8-bit flavours, so they stay out of it.
        names.insert(names.end(), {u"a\"=b", u"a\" =\"=", u"Ελληνικά", u"\xD801\xDC00 wide",
                                   u"quote \"\r\n\" over lines"});
    }
    return names;
}

// Whether a desktop editor and the loader read a value alike from an 8-bit file: text as
// quoted or hex(1)/hex(2) text in the code page (hex(2) not shaped as UTF-16), a list as hex(7)
// of one byte a unit.
bool EightBitHolds(std::u16string_view name, std::uint32_t type, const Bytes& data) {
    using platform::codepage::AnsiToWide;
    using platform::codepage::WideToAnsi;
    constexpr unsigned kCodePage = platform::codepage::kWindows1252;
    // The test is a round trip: text is held when its code-page bytes read back as the same units.
    // A character that was replaced by a lookalike or a question mark on the way fails it.
    const auto holds = [](std::u16string_view text) {
        return AnsiToWide(WideToAnsi(text, kCodePage), kCodePage) == text;
    };
    // The name is tested before the type, since it is written as text whatever the value holds.
    // The callers that have just a key name to test rely on this.
    if (!holds(name)) {
        return false;
    }
    // Data of the other types is written as its bytes, with no code page between, so an odd length
    // or a high byte does no harm there.
    if (type != registry::REG_SZ && type != registry::REG_EXPAND_SZ &&
        type != registry::REG_MULTI_SZ) {
        return true;
    }
    // Text of an odd length is not a whole number of UTF-16 units, so converting it to the code
    // page would lose its last byte.
    if (data.size() % 2 != 0) {
        return false;
    }
    std::u16string units(data.size() / 2, u'\0');
    if (!data.empty()) {  // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(units.data(), data.data(), data.size());
    }
    // In a list each unit is written as one byte, so the unit must fit a byte and that byte must
    // mean the same character. 0xE9 passes; 0x20AC fails for its size, and 0x80 fails because the
    // byte reads back as 0x20AC.
    if (type == registry::REG_MULTI_SZ) {
        return std::all_of(units.begin(), units.end(), [](char16_t unit) {
            return unit <= 0xFF &&
                   AnsiToWide(std::string(1, static_cast<char>(unit)), kCodePage)[0] == unit;
        });
    }
    const std::string bytes = WideToAnsi(units, kCodePage);
    // An even number of bytes that ends in two NULs would be taken for UTF-16. The text "ab" with
    // two NULs becomes 61 62 00 00 and is refused, while %a% with one NUL becomes 25 61 25 00 and
    // passes, as its last two bytes are 25 00.
    const bool shapedAsUtf16 = type == registry::REG_EXPAND_SZ && bytes.size() >= 2 &&
                               bytes.size() % 2 == 0 && bytes.ends_with(std::string(2, '\0'));
    return holds(units) && !shapedAsUtf16;
}

// Leaves out of a generated tree the names and values that no 8-bit flavour holds.
void DropWhatEightBitCannotHold(DeviceRegistry& device, KeyHandle key) {
    // Visits a tree depth first and removes what EightBitHolds turns down. The tests that need it
    // run it on A, B and the target alike, so that the three stay equal before B is changed.
    std::vector<char16_t> name(platform::registry::kEngineMaxNameUnits + 1);
    Bytes data(platform::registry::kEngineMaxDataBytes);
    // Names are gathered first and deleted after the listing, because a deletion during it would
    // shift the later indexes and some values would be passed over.
    std::vector<std::u16string> dropped;
    for (std::uint32_t i = 0;; ++i) {
        auto units = static_cast<std::uint32_t>(name.size());
        auto bytes = static_cast<std::uint32_t>(data.size());
        std::uint32_t type = 0;
        if (device.EnumValue(key, i, name.data(), &units, &type, data.data(), &bytes) !=
            ERROR_SUCCESS) {
            break;
        }
        if (!EightBitHolds({name.data(), units}, type, Bytes(data.begin(), data.begin() + bytes))) {
            dropped.emplace_back(name.data(), units);
        }
    }
    for (const std::u16string& each : dropped) {
        EXPECT_EQ(device.DeleteValue(key, each), ERROR_SUCCESS);
    }
    std::vector<std::u16string> subkeys;
    for (std::uint32_t i = 0;; ++i) {
        auto units = static_cast<std::uint32_t>(name.size());
        if (device.EnumKey(key, i, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        subkeys.emplace_back(name.data(), units);
    }
    for (const std::u16string& subkey : subkeys) {
        // A key has no data, so its name is tested as that of an empty binary value, for which the
        // name alone decides. A key that fails goes with its subtree, so there is nothing to
        // descend into.
        if (!EightBitHolds(subkey, registry::REG_BINARY, {})) {
            EXPECT_EQ(device.DeleteKey(key, subkey), ERROR_SUCCESS);
            continue;
        }
        KeyHandle child{};
        EXPECT_EQ(device.OpenKey(key, subkey, &child), ERROR_SUCCESS);
        DropWhatEightBitCannotHold(device, child);
        device.CloseKey(child);
    }
}

// B made from A: values added (awkward ones among them), deleted, renamed, retyped and
// rewritten, keys deleted, added with subtrees and renamed, names re-spelled in another case,
// at every depth of the tree below `base`.
class Mutator {
  public:
    // The seed alone fixes the sequence of changes for a given tree, so a failing case can be run
    // again. `wide` picks the tables of values and names once, here, and later also governs what
    // Set lets through.
    Mutator(DeviceRegistry& device, std::uint64_t seed, bool wide)
        : m_device(device),
          m_wide(wide),
          m_random(seed),
          m_values(AwkwardValues(wide)),
          m_names(AwkwardNames(wide)) {}

    // Applies the changes one at a time, each to a key drawn at random from the tree as it stands.
    // A change may also come to nothing, for example when it wants a value and the key has none.
    void Run(KeyHandle base, int changes) {
        for (int i = 0; i < changes; ++i) {
            // The paths are gathered again for each change, since the one before may have deleted,
            // renamed or added keys. The base's own empty path comes first, so the draw below has
            // at least one key to choose from.
            m_keys.clear();
            Collect(base, u"");
            // A reference into m_keys, which Change goes on using. Nothing that Change calls may
            // refill that list.
            const std::u16string& path = m_keys[m_random.Below(m_keys.size())];
            KeyHandle key{};
            ASSERT_EQ(m_device.OpenKey(base, path, &key), ERROR_SUCCESS);
            Change(base, path, key);
            // The handle is closed even when the change deleted the key behind it. Change itself
            // leaves this handle open in all its cases.
            m_device.CloseKey(key);
        }
    }

  private:
    // Lists a key ahead of its subkeys, as paths relative to `base`. The base is the empty path
    // and each level adds a backslash and a name, such as "\Sub\Deep", so every path but the first
    // begins with a backslash; the cutting at the last backslash further on depends on that.
    void Collect(KeyHandle base, const std::u16string& path) {
        m_keys.push_back(path);
        KeyHandle key{};
        if (m_device.OpenKey(base, path, &key) != ERROR_SUCCESS) {
            return;
        }
        for (const std::u16string& name : Subkeys(key)) {
            Collect(base, path + u"\\" + name);
        }
        m_device.CloseKey(key);
    }

    // Returns a copy of the names, so callers may create or delete subkeys while they go through
    // it.
    std::vector<std::u16string> Subkeys(KeyHandle key) {
        std::vector<std::u16string> names;
        char16_t name[300];
        for (std::uint32_t i = 0;; ++i) {
            std::uint32_t units = 300;
            if (m_device.EnumKey(key, i, name, &units, nullptr, nullptr) != ERROR_SUCCESS) {
                return names;
            }
            names.emplace_back(name, units);
        }
    }

    // A value of the key: its name, type and data; false when it has none.
    bool PickValue(KeyHandle key, std::u16string* name, std::uint32_t* type, Bytes* data) {
        // Works in two passes: the first counts the values by asking for names alone, the second
        // reads one drawn index in full. The tree must not change between them, or the index could
        // miss.
        std::vector<char16_t> nameBuffer(300);
        // Room for 64 KiB, the most that a picked value may hold. The vector is cut down to the
        // bytes read before the caller sees it.
        data->assign(64 * 1024, 0);
        std::uint32_t count = 0;
        for (;; ++count) {
            std::uint32_t units = 300;
            if (m_device.EnumValue(key, count, nameBuffer.data(), &units, nullptr, nullptr,
                                   nullptr) != ERROR_SUCCESS) {
                break;
            }
        }
        // Leaves before the draw below, which needs a count above zero.
        if (count == 0) {
            return false;
        }
        std::uint32_t units = 300;
        auto bytes = static_cast<std::uint32_t>(data->size());
        EXPECT_EQ(m_device.EnumValue(key, m_random.Below(count), nameBuffer.data(), &units, type,
                                     data->data(), &bytes),
                  ERROR_SUCCESS);
        name->assign(nameBuffer.data(), units);
        data->resize(bytes);
        return true;
    }

    // Where an 8-bit flavour is wanted, only what it holds.
    void Set(KeyHandle key, std::u16string_view name, std::uint32_t type, const Bytes& data) {
        // Skips silently instead of failing, so the callers need not know the flavour. Where a
        // caller has deleted the old value first, a skip leaves the value deleted, which is still
        // a change that the patch must carry.
        if (!m_wide && !EightBitHolds(name, type, data)) {
            return;
        }
        EXPECT_EQ(m_device.SetValue(key, name, type, data.data(),
                                    static_cast<std::uint32_t>(data.size())),
                  ERROR_SUCCESS);
    }

    const Awkward& AnyValue() { return m_values[m_random.Below(m_values.size())]; }

    // The random letter gives 26 variants of each awkward name, such as "@ k". A name may come up
    // again, and the change then overwrites that value. The empty name turns into a space and a
    // letter, so the default value is not made here.
    std::u16string NewName() {
        return m_names[m_random.Below(m_names.size())] + u" " +
               std::u16string(1, static_cast<char16_t>(u'a' + m_random.Below(26)));
    }

    // No .reg file can name a key with a line break.
    std::u16string NewKeyName() {
        std::u16string name = NewName();
        // Replaced unit for unit, so the rest of the awkward name survives: a line break of two
        // units becomes two underscores.
        std::replace_if(
            name.begin(), name.end(), [](char16_t unit) { return unit == u'\r' || unit == u'\n'; },
            u'_');
        return name;
    }

    // Draws one of ten kinds of change with equal chance. The base has an empty path and is spared
    // by the kinds that delete, rename or respell a key, because Run goes on opening paths below
    // it.
    void Change(KeyHandle base, const std::u16string& path, KeyHandle key) {
        std::u16string name;
        std::uint32_t type = 0;
        Bytes data;
        switch (m_random.Below(10)) {
            case 0: {  // a new value, or new data for an awkward name
                const Awkward& value = AnyValue();
                Set(key, NewName(), value.type, value.data);
                break;
            }
            case 1:
                if (PickValue(key, &name, &type, &data)) {
                    EXPECT_EQ(m_device.DeleteValue(key, name), ERROR_SUCCESS);
                }
                break;
            case 2:  // renamed
                if (PickValue(key, &name, &type, &data)) {
                    EXPECT_EQ(m_device.DeleteValue(key, name), ERROR_SUCCESS);
                    Set(key, NewName(), type, data);
                }
                break;
            case 3:  // another type, the same bytes
                if (PickValue(key, &name, &type, &data)) {
                    // The new type differs from the old one in both branches: REG_SZ becomes
                    // REG_LINK and any other type becomes REG_SZ. The bytes stay, so a comparison
                    // that looked at data alone would miss the change.
                    Set(key, name, type == registry::REG_SZ ? registry::REG_LINK : registry::REG_SZ,
                        data);
                }
                break;
            case 4:  // one byte changed, or an awkward value in its place
                if (PickValue(key, &name, &type, &data)) {
                    if (!data.empty() && m_random.Percent(50)) {
                        // Flips a single bit. In an ASCII letter this is its case, 'a' 0x61
                        // becoming 'A' 0x41, so the comparison must not treat data as case-blind,
                        // as it does names.
                        data[m_random.Below(data.size())] ^= 0x20;
                        Set(key, name, type, data);
                    } else {
                        // The type and the data are two separate draws, so they may come from
                        // different awkward values, for instance the type of a number with the
                        // bytes of a text.
                        Set(key, name, AnyValue().type, AnyValue().data);
                    }
                }
                break;
            case 5:  // the same value, its name in another letter case
                // A name without Latin letters has no other spelling and is left alone. The old
                // value has to be deleted first, since setting it under the new spelling would
                // find it and keep the old one.
                if (PickValue(key, &name, &type, &data) && OtherCase(name) != name) {
                    EXPECT_EQ(m_device.DeleteValue(key, name), ERROR_SUCCESS);
                    Set(key, OtherCase(name), type, data);
                }
                break;
            case 6:
                if (!path.empty()) {
                    EXPECT_EQ(m_device.DeleteKey(base, path), ERROR_SUCCESS);
                }
                break;
            case 7:  // a new subtree
                // One to three levels of new keys, placed below the picked key.
                AddSubtree(key, 1 + m_random.Below(3));
                break;
            case 8:  // renamed: its values under a new name, the old key gone
                if (!path.empty()) {
                    KeyHandle renamed{};
                    // The path minus its last name: "\A\B" gives "\A", and "\A" gives the empty
                    // path, so the renamed key always lands beside the old one.
                    const std::u16string parent = path.substr(0, path.rfind(u'\\'));
                    ASSERT_EQ(m_device.CreateKey(base, parent + u"\\Renamed " + NewKeyName(), u"",
                                                 &renamed, nullptr),
                              ERROR_SUCCESS);
                    // Values move in random order until the old key has none. The deletion inside
                    // the loop is what ends it; without it PickValue would go on finding values.
                    // Subkeys are not moved and go with the old key.
                    while (PickValue(key, &name, &type, &data)) {
                        Set(renamed, name, type, data);
                        EXPECT_EQ(m_device.DeleteValue(key, name), ERROR_SUCCESS);
                    }
                    m_device.CloseKey(renamed);
                    EXPECT_EQ(m_device.DeleteKey(base, path), ERROR_SUCCESS);
                }
                break;
            case 9:  // the same key, its name in another letter case
                if (!path.empty()) {
                    Respell(base, path, key);
                }
                break;
        }
    }

    // Swaps the case of the letters a to z and leaves all other characters as they are, so "Key 1"
    // becomes "kEY 1" and a Cyrillic name comes back unchanged. Callers take an unchanged result
    // to mean that there is nothing to respell.
    static std::u16string OtherCase(std::u16string name) {
        for (char16_t& unit : name) {
            if (unit >= u'a' && unit <= u'z') {
                unit = static_cast<char16_t>(unit - u'a' + u'A');
            } else if (unit >= u'A' && unit <= u'Z') {
                unit = static_cast<char16_t>(unit - u'A' + u'a');
            }
        }
        return name;
    }

    // The registry opens names in any case, so the key moves through a scratch key.
    void Respell(KeyHandle base, const std::u16string& path, KeyHandle key) {
        // The caller has ruled out the empty path, and the others start with a backslash, so one
        // is found here.
        const std::size_t cut = path.rfind(u'\\');
        const std::u16string parent = path.substr(0, cut);
        const std::u16string respelled = OtherCase(path.substr(cut + 1));
        if (respelled == path.substr(cut + 1)) {
            return;
        }
        KeyHandle scratch{};
        // The scratch key lies outside `base`, directly under the root, so it is not among the
        // keys that Run draws from. It has to be gone before the snapshots, which take in the
        // whole root.
        ASSERT_EQ(m_device.CreateKey(kLocalMachineHandle, u"~scratch", u"", &scratch, nullptr),
                  ERROR_SUCCESS);
        CopyTree(key, scratch);
        // The copy must be complete before this, as the source goes with its subtree. The deletion
        // in turn must come before the key is made again: while the old key exists, creating the
        // new spelling would only open it.
        EXPECT_EQ(m_device.DeleteKey(base, path), ERROR_SUCCESS);
        KeyHandle made{};
        ASSERT_EQ(m_device.CreateKey(base, parent + u"\\" + respelled, u"", &made, nullptr),
                  ERROR_SUCCESS);
        CopyTree(scratch, made);
        m_device.CloseKey(made);
        m_device.CloseKey(scratch);
        EXPECT_EQ(m_device.DeleteKey(kLocalMachineHandle, u"~scratch"), ERROR_SUCCESS);
    }

    // Last index first: the copy lists its items as the source does.
    void CopyTree(KeyHandle from, KeyHandle to) {
        // New items go to the front of a list, so a source that lists [c, b, a] is copied as a, b,
        // c, and the target lists [c, b, a] again. Respell copies twice this way, and what changes
        // is the spelling and not the order inside the key.
        std::vector<char16_t> name(platform::registry::kEngineMaxNameUnits + 1);
        Bytes data(platform::registry::kEngineMaxDataBytes);
        std::uint32_t count = 0;
        for (std::uint32_t units = 300;
             m_device.EnumValue(from, count, name.data(), &units, nullptr, nullptr, nullptr) ==
             ERROR_SUCCESS;
             units = 300) {
            ++count;
        }
        // Counts down without letting an unsigned index pass zero: a count of 3 gives 2, 1, 0, and
        // a count of 0 gives no turn at all.
        for (std::uint32_t i = count; i-- > 0;) {
            auto units = static_cast<std::uint32_t>(name.size());
            auto bytes = static_cast<std::uint32_t>(data.size());
            std::uint32_t type = 0;
            ASSERT_EQ(m_device.EnumValue(from, i, name.data(), &units, &type, data.data(), &bytes),
                      ERROR_SUCCESS);
            // Set filters by flavour here too, but in an 8-bit run the tree holds just what has
            // passed the same test, so the copy leaves nothing out.
            Set(to, {name.data(), units}, type, Bytes(data.begin(), data.begin() + bytes));
        }
        const std::vector<std::u16string> subkeys = Subkeys(from);
        for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it) {
            KeyHandle source{};
            KeyHandle target{};
            ASSERT_EQ(m_device.OpenKey(from, *it, &source), ERROR_SUCCESS);
            ASSERT_EQ(m_device.CreateKey(to, *it, u"", &target, nullptr), ERROR_SUCCESS);
            CopyTree(source, target);
            m_device.CloseKey(target);
            m_device.CloseKey(source);
        }
    }

    // Builds a chain of `depth` keys, one inside the other, each with up to three awkward values.
    // The recursion stops at depth 1.
    void AddSubtree(KeyHandle parent, std::uint32_t depth) {
        // The last two only where no 8-bit code page is wanted.
        static constexpr std::u16string_view kKeyNames[] = {
            u"New Key", u"-dash", u"]x", u"a;b", u"Sp ace ", u"x\"y", u"Ключ", u"\xD801\xDC00"};
        KeyHandle key{};
        // The first six names are plain ASCII, so an 8-bit run draws from those alone. They have a
        // dash, a bracket, a semicolon and a quote in places where a section line could be
        // misread.
        const std::u16string name = std::u16string(kKeyNames[m_random.Below(m_wide ? 8 : 6)]) +
                                    u" " + std::u16string(1, char16_t(u'a' + m_random.Below(26)));
        ASSERT_EQ(m_device.CreateKey(parent, name, u"", &key, nullptr), ERROR_SUCCESS);
        for (std::uint32_t i = m_random.Below(4); i > 0; --i) {
            const Awkward& value = AnyValue();
            Set(key, NewName(), value.type, value.data);
        }
        if (depth > 1) {
            AddSubtree(key, depth - 1);
        }
        m_device.CloseKey(key);
    }

    DeviceRegistry& m_device;
    // False keeps the whole run to what the 8-bit flavours hold, through the two tables, the
    // filter in Set and the choice of key names.
    bool m_wide;
    generate::RandomSource m_random;
    std::vector<Awkward> m_values;
    std::vector<std::u16string> m_names;
    // Paths from the base, good for one change only: Run empties and refills the list before each.
    std::vector<std::u16string> m_keys;
};

// Parameters for a tree small enough to be generated several times in one test. The tests count on
// equal seeds giving equal trees, since A and the registry that gets the patch are generated
// separately.
generate::GenerateParams SmallTree(std::uint64_t seed) {
    generate::GenerateParams params;
    params.seed = seed;
    params.keys = 120;
    params.values = 500;
    params.depth = 5;
    params.fanOut = 4;
    return params;
}

struct PropertyCase {
    // Seeds the generated tree directly and the changes made to it through a number derived from
    // it, so one seed names a whole pair of registries.
    std::uint64_t seed;
    ExportFormat format;
};

class DiffPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

// Generates the same tree three times, changes B, and loads the patch from A to B into the third,
// so A stays as it was for the comparison of orders. Contents, orders and a second comparison of
// the result with B are then checked.
TEST_P(DiffPropertyTest, PatchTurnsAIntoB) {
    const auto [seed, format] = GetParam();
    TempRegistry a;
    TempRegistry b;
    TempRegistry target;
    for (TempRegistry* each : {&a, &b, &target}) {
        ASSERT_EQ(
            generate::Generate(each->Device(), kLocalMachineHandle, u"\\Gen", SmallTree(seed)),
            ERROR_SUCCESS);
    }
    // The two flavours written in UTF-16, which can carry names and text from outside the code
    // page. The other two are 8-bit.
    const bool wide = format == ExportFormat::RemoteRegEdit || format == ExportFormat::WinCE;
    for (TempRegistry* each : {&a, &b, &target}) {
        if (!wide) {
            DropWhatEightBitCannotHold(each->Device(), kLocalMachineHandle);
        }
    }
    KeyHandle base{};
    ASSERT_EQ(b.Device().OpenKey(kLocalMachineHandle, u"Gen", &base), ERROR_SUCCESS);
    // The derived seed, 38 for a seed of 1, gives the changes other random numbers than the tree
    // was generated from.
    Mutator(b.Device(), seed * 31 + 7, wide).Run(base, 60);
    b.Device().CloseKey(base);
    // Changes can cancel out or be skipped. If nothing was left of them, the checks below would
    // pass without testing anything, so the test stops here.
    ASSERT_NE(TakeSnapshot(a.Device()), TakeSnapshot(b.Device()));

    const Patch patch = MakePatch(a.Device(), b.Device(), format);
    ASSERT_EQ(patch.status, ERROR_SUCCESS) << patch.reason;
    Apply(target.Device(), patch.bytes, format);
    Orders ordersA;
    Orders ordersB;
    Orders patched;
    TakeSnapshot(a.Device(), &ordersA);
    // These calls also fill `patched` and `ordersB`, which the check of the orders needs, so that
    // check has to come after this line.
    EXPECT_EQ(TakeSnapshot(target.Device(), &patched), TakeSnapshot(b.Device(), &ordersB));
    ExpectOrders(ordersA, ordersB, patched);
    // Here the code under test is its own judge: once patched, the target must give no difference
    // from B. The snapshots above reach the same verdict by another way.
    EXPECT_TRUE(MakePatch(target.Device(), b.Device(), format).bytes.empty());

    // An 8-bit patch of the same pair is exact too, or refused, naming what it cannot hold.
    if (wide) {
        const Patch narrow = MakePatch(a.Device(), b.Device(), ExportFormat::RegEdit5);
        if (narrow.status == ERROR_SUCCESS) {
            // A fresh copy of A, because the target has already become B and the patch would have
            // nothing left to do there.
            TempRegistry other;
            ASSERT_EQ(
                generate::Generate(other.Device(), kLocalMachineHandle, u"\\Gen", SmallTree(seed)),
                ERROR_SUCCESS);
            Apply(other.Device(), narrow.bytes, ExportFormat::RegEdit5);
            EXPECT_EQ(TakeSnapshot(other.Device()), TakeSnapshot(b.Device()));
        } else {
            EXPECT_EQ(narrow.status, ERROR_INVALID_PARAMETER);
            // The reason has to be of the kind that says a thing cannot be written exactly. Any
            // other failure with the same status would not count as a proper refusal.
            EXPECT_NE(narrow.reason.find(" exactly: "), std::string::npos) << narrow.reason;
        }
    }

    // A registry compared with itself gives an empty patch and success, so "no difference" is not
    // reported as an error.
    const Patch same = MakePatch(a.Device(), a.Device(), format);
    EXPECT_EQ(same.status, ERROR_SUCCESS);
    EXPECT_TRUE(same.bytes.empty());
}

// Seeds 1 to 3 run with both UTF-16 flavours and so test the same pairs in each. The 8-bit
// flavours have seeds of their own, two each.
INSTANTIATE_TEST_SUITE_P(GeneratedPairs, DiffPropertyTest,
                         ::testing::Values(PropertyCase{1, ExportFormat::RemoteRegEdit},
                                           PropertyCase{2, ExportFormat::RemoteRegEdit},
                                           PropertyCase{3, ExportFormat::RemoteRegEdit},
                                           PropertyCase{1, ExportFormat::WinCE},
                                           PropertyCase{2, ExportFormat::WinCE},
                                           PropertyCase{3, ExportFormat::WinCE},
                                           PropertyCase{4, ExportFormat::RegEdit5},
                                           PropertyCase{5, ExportFormat::RegEdit4},
                                           PropertyCase{6, ExportFormat::RegEdit5},
                                           PropertyCase{7, ExportFormat::RegEdit4}));

// The 8-bit flavours carry every name of their code page, and every value: in their own forms
// where these are exact, as hex(N): where not.
class DiffEightBitTest : public ::testing::TestWithParam<ExportFormat> {};

// Puts the narrow awkward values both in place of old ones, under awkward names, and in a new key,
// next to a deleted subtree. Unlike the generated pairs, this meets each of those values on every
// run.
TEST_P(DiffEightBitTest, PatchTurnsAIntoB) {
    const ExportFormat format = GetParam();
    TempRegistry a;
    TempRegistry b;
    TempRegistry target;
    const std::vector<Awkward> values = AwkwardValues(false);
    const std::vector<std::u16string> names = AwkwardNames(false);
    for (TempRegistry* each : {&a, &b, &target}) {
        const KeyHandle gone = each->Create(kLocalMachineHandle, u"Old\\Sub");
        each->SetText(gone, u"x", u"y");
        each->Device().CloseKey(gone);
        const KeyHandle kept = each->Create(kLocalMachineHandle, u"Kept");
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Every name starts with the same single byte, so what differs later comes from the
            // changes to B alone.
            each->Set(kept, names[i], registry::REG_BINARY, {1});
        }
        each->Device().CloseKey(kept);
    }
    EXPECT_EQ(b.Device().DeleteKey(kLocalMachineHandle, u"Old"), ERROR_SUCCESS);
    const KeyHandle kept = b.Create(kLocalMachineHandle, u"Kept");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Indexes 0, 3, 6, 9 and 12 are deleted, among them the default value and "@"; the others
        // get the awkward value of their own index. "Default" and "default", at 1 and 2, are one
        // value, which ends up with the data of index 2.
        if (i % 3 == 0) {
            EXPECT_EQ(b.Device().DeleteValue(kept, names[i]), ERROR_SUCCESS);
        } else {
            const Awkward& value = values[i % values.size()];
            b.Set(kept, names[i], value.type, value.data);
        }
    }
    b.Device().CloseKey(kept);
    // The key name has a bracket pair, a semicolon and a character above ASCII, each of which a
    // section line must carry through unharmed. Its parent is new as well.
    const KeyHandle added = b.Create(kLocalMachineHandle, u"New\\Caf\xE9 [1] ;");
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The names run from vA on through the characters after Z: the thirty values end at "v^".
        // A 33rd would be called va and fall on vA, as names ignore case.
        b.Set(added, u"v" + std::u16string(1, char16_t(u'A' + i)), values[i].type, values[i].data);
    }
    b.Device().CloseKey(added);

    const Patch patch = MakePatch(a.Device(), b.Device(), format);
    ASSERT_EQ(patch.status, ERROR_SUCCESS) << patch.reason;
    // Both 8-bit flavours start with the same twelve bytes, eight of the word and two line breaks.
    EXPECT_EQ(patch.bytes.substr(0, 12), "REGEDIT4\r\n\r\n");
    Apply(target.Device(), patch.bytes, format);
    EXPECT_EQ(TakeSnapshot(target.Device()), TakeSnapshot(b.Device()));
}

INSTANTIATE_TEST_SUITE_P(Flavours, DiffEightBitTest,
                         ::testing::Values(ExportFormat::RegEdit5, ExportFormat::RegEdit4));

// B holds one key with one value, A nothing: the patch in the given flavour.
struct FormCase {
    std::uint32_t type;
    Bytes data;
    ExportFormat format;
    // Just what follows the equals sign, continuation lines included. The test adds the section,
    // the name and the closing line breaks.
    std::u16string line;  // the value line of the patch
};

class DiffFormTest : public ::testing::TestWithParam<FormCase> {};

// A stays empty, so the patch is a single new key with a single value and can be compared byte for
// byte, header and encoding included.
TEST_P(DiffFormTest, WritesTheExactForm) {
    const FormCase& form = GetParam();
    TempRegistry a;
    TempRegistry b;
    const KeyHandle key = b.Create(kLocalMachineHandle, u"K");
    b.Set(key, u"v", form.type, form.data);
    b.Device().CloseKey(key);
    const Patch patch = MakePatch(a.Device(), b.Device(), form.format);
    ASSERT_EQ(patch.status, ERROR_SUCCESS) << patch.reason;
    const std::u16string expected = u"[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=" + form.line + u"\r\n\r\n";
    // The three ways a patch can begin: WinCE has neither a byte order mark nor a header line, the
    // 8-bit flavours have REGEDIT4 in code-page bytes, and the last has the mark FF FE and its
    // header in UTF-16.
    if (form.format == ExportFormat::WinCE) {
        EXPECT_EQ(patch.bytes, testsupport::Utf16Le(expected));
    } else if (form.format != ExportFormat::RemoteRegEdit) {
        EXPECT_EQ(patch.bytes,
                  "REGEDIT4\r\n\r\n" +
                      platform::codepage::WideToAnsi(expected, platform::codepage::kWindows1252));
    } else {
        EXPECT_EQ(patch.bytes,
                  "\xFF\xFE" + testsupport::Utf16Le(
                                   u"Windows Registry Editor Version 5.00\r\n\r\n" + expected));
    }
}

constexpr ExportFormat kRemote = ExportFormat::RemoteRegEdit;
constexpr ExportFormat kWinCE = ExportFormat::WinCE;

// A value takes its type's own form when that gives back the exact bytes, and hex(N) otherwise.
// The bytes 01 00 00 00 are dword:00000001, but three bytes are not a number and become hex(4).
// Text without its NUL becomes hex(1), as the quoted form stands for text that ends in one. In
// RegEdit4, %a% is 25,61,25,00, one byte a character, where the UTF-16 flavours use two.
INSTANTIATE_TEST_SUITE_P(
    Values, DiffFormTest,
    ::testing::Values(
        FormCase{registry::REG_SZ, Units(u"a\"b\\"), kRemote, u"\"a\\\"b\\\\\""},
        FormCase{registry::REG_SZ, Units(u"ab", false), kRemote, u"hex(1):\\\r\n      61,00,62,00"},
        FormCase{registry::REG_SZ,
                 {'a', 0, 0, 0, 'b', 0},
                 kRemote,
                 u"hex(1):\\\r\n      61,00,00,00,62,00"},
        FormCase{registry::REG_DWORD, {1, 0, 0, 0}, kRemote, u"dword:00000001"},
        FormCase{registry::REG_DWORD, {1, 0, 0}, kRemote, u"hex(4):\\\r\n      01,00,00"},
        FormCase{registry::REG_BINARY, {}, kRemote, u"hex:"},
        FormCase{registry::REG_NONE, {0xAB}, kRemote, u"hex(0):\\\r\n      AB"},
        FormCase{registry::REG_LINK, {0xAB}, kRemote, u"hex(6):\\\r\n      AB"},
        FormCase{0x80000001u, {}, kRemote, u"hex(80000001):"},
        FormCase{registry::REG_MULTI_SZ, Units(u"a\0"sv, true), kWinCE,
                 u"multi_sz:\"a\",\"\",\"\""},
        FormCase{registry::REG_MULTI_SZ, Units(u"a\"\0"sv, true), kWinCE,
                 u"hex(7):\\\r\n      61,00,22,00,00,00,00,00"},
        FormCase{registry::REG_MULTI_SZ, Units(u"a", false), kWinCE, u"hex(7):\\\r\n      61,00"},
        FormCase{registry::REG_MULTI_SZ, Units(u"a", false), kRemote, u"hex(7):\\\r\n      61,00"},
        // A desktop editor drops a line break of quoted text; 8-bit flavours give it code-page
        // text, which a desktop editor converts.
        FormCase{registry::REG_SZ, Units(u"a\r\nb"), kRemote,
                 u"hex(1):\\\r\n      61,00,0D,00,0A,00,62,00,00,00"},
        FormCase{registry::REG_SZ, Units(u"a\r\nb"), ExportFormat::RegEdit5,
                 u"hex(1):\\\r\n      61,0D,0A,62,00"},
        FormCase{registry::REG_EXPAND_SZ, Units(u"%a%"), ExportFormat::RegEdit4,
                 u"hex(2):\\\r\n      25,61,25,00"}));

// A and B made alike by `both`, then B changed by `onlyB`; the patch is written in the WinCE
// flavour, and applied to a copy of A it must leave every list as ExpectedList says.
template <typename Both, typename OnlyB>
std::string OrderedPatch(Both&& both, OnlyB&& onlyB) {
    // `both` runs three times and must do the same each time, since the target stands in for A
    // when the patch is loaded. The bytes are returned so that a test can also check the exact
    // lines.
    TempRegistry a;
    TempRegistry b;
    TempRegistry target;
    for (TempRegistry* each : {&a, &b, &target}) {
        both(*each);
    }
    onlyB(b);
    const Patch patch = MakePatch(a.Device(), b.Device(), kWinCE);
    EXPECT_EQ(patch.status, ERROR_SUCCESS) << patch.reason;
    Apply(target.Device(), patch.bytes, kWinCE);
    Orders ordersA;
    Orders ordersB;
    Orders patched;
    TakeSnapshot(a.Device(), &ordersA);
    EXPECT_EQ(TakeSnapshot(target.Device(), &patched), TakeSnapshot(b.Device(), &ordersB));
    ExpectOrders(ordersA, ordersB, patched);
    return patch.bytes;
}

// The loader makes what a file names in file order, ahead of what was there: new values in B's
// order; in a key with a respelled value each new one is deleted first and all come in reverse.
TEST(RegistryDiffTest, NewValuesComeInBsOrder) {
    // In L, B lists b, a, old, and the patch names b and then a. In K, B lists n2, n1, RESPELL,
    // Changed, keep; the patch deletes and sets RESPELL, n1 and n2 in that order, each going to
    // the front at its turn, which ends in the same list.
    const std::string patch = OrderedPatch(
        [](TempRegistry& each) {
            const KeyHandle k = each.Create(kLocalMachineHandle, u"K");
            // `keep` is the same on both sides and must not show up in the patch. The other three
            // names tell what becomes of them in B.
            for (const std::u16string_view name : {u"keep", u"Respell", u"Changed", u"Removed"}) {
                each.SetText(k, name, u"1");
            }
            each.Device().CloseKey(k);
            const KeyHandle l = each.Create(kLocalMachineHandle, u"L");
            each.SetText(l, u"old", u"1");
            each.Device().CloseKey(l);
        },
        [](TempRegistry& b) {
            const KeyHandle k = b.Create(kLocalMachineHandle, u"K");
            EXPECT_EQ(b.Device().DeleteValue(k, u"Removed"), ERROR_SUCCESS);
            // Deleted before it is set again, or the registry would keep the old spelling and
            // there would be no respelled value to test.
            EXPECT_EQ(b.Device().DeleteValue(k, u"Respell"), ERROR_SUCCESS);
            b.SetText(k, u"RESPELL", u"1");
            // New data for a value that exists leaves it in its place, so this one needs a plain
            // line in the patch and no deletion.
            b.SetText(k, u"Changed", u"2");
            b.SetText(k, u"n1", u"1");
            b.SetText(k, u"n2", u"2");
            b.Device().CloseKey(k);
            const KeyHandle l = b.Create(kLocalMachineHandle, u"L");
            b.SetText(l, u"a", u"1");
            b.SetText(l, u"b", u"2");
            b.Device().CloseKey(l);
        });
    EXPECT_EQ(patch, testsupport::Utf16Le(u"[HKEY_LOCAL_MACHINE\\L]\r\n"
                                          u"\"b\"=\"2\"\r\n"
                                          u"\"a\"=\"1\"\r\n"
                                          u"\r\n"
                                          u"[HKEY_LOCAL_MACHINE\\K]\r\n"
                                          u"\"Changed\"=\"2\"\r\n"
                                          u"\"Removed\"=-\r\n"
                                          u"\"RESPELL\"=-\r\n"
                                          u"\"RESPELL\"=\"1\"\r\n"
                                          u"\"n1\"=-\r\n"
                                          u"\"n1\"=\"1\"\r\n"
                                          u"\"n2\"=-\r\n"
                                          u"\"n2\"=\"2\"\r\n"
                                          u"\r\n"));
}

// The deletions come first. A key spelled otherwise in B is deleted and made again whole, in
// turn, so its subtree comes in reverse, and so does a new key beside it; new keys elsewhere
// come in B's order.
TEST(RegistryDiffTest, RespelledKeyIsMadeAgainWhole) {
    // Apps comes back as APPS, so it is the respelled key; Fresh is new beside it, and P is an old
    // key elsewhere that gains two values and two subkeys. The two ways of ordering thus meet in
    // one patch.
    const std::string patch = OrderedPatch(
        [](TempRegistry& each) {
            const KeyHandle apps = each.Create(kLocalMachineHandle, u"Apps\\Sub");
            each.Device().CloseKey(apps);
            const KeyHandle gone = each.Create(kLocalMachineHandle, u"Gone");
            each.Device().CloseKey(gone);
            const KeyHandle p = each.Create(kLocalMachineHandle, u"P");
            each.SetText(p, u"old", u"1");
            each.Device().CloseKey(p);
        },
        [](TempRegistry& b) {
            EXPECT_EQ(b.Device().DeleteKey(kLocalMachineHandle, u"Apps"), ERROR_SUCCESS);
            EXPECT_EQ(b.Device().DeleteKey(kLocalMachineHandle, u"Gone"), ERROR_SUCCESS);
            const KeyHandle apps = b.Create(kLocalMachineHandle, u"APPS");
            b.SetText(apps, u"v", u"1");
            // Sub has the same name in A, but it goes when Apps is deleted, so the patch has to
            // make it again under APPS.
            b.Device().CloseKey(b.Create(apps, u"Sub"));
            b.Device().CloseKey(apps);
            const KeyHandle p = b.Create(kLocalMachineHandle, u"P");
            b.SetText(p, u"new1", u"1");
            b.SetText(p, u"new2", u"2");
            b.Device().CloseKey(b.Create(p, u"c1"));
            b.Device().CloseKey(b.Create(p, u"c2"));
            b.Device().CloseKey(p);
            b.Device().CloseKey(b.Create(kLocalMachineHandle, u"Fresh"));
        });
    // A has no Fresh, yet the patch deletes it first, so that it is made in turn after APPS and
    // lands ahead of it, as B lists them. P has no respelled names below it, so new2, new1 and c2,
    // c1 are written in the order B lists them.
    EXPECT_EQ(patch, testsupport::Utf16Le(u"[-HKEY_LOCAL_MACHINE\\Apps]\r\n\r\n"
                                          u"[-HKEY_LOCAL_MACHINE\\Gone]\r\n\r\n"
                                          u"[-HKEY_LOCAL_MACHINE\\Fresh]\r\n\r\n"
                                          u"[HKEY_LOCAL_MACHINE\\P]\r\n"
                                          u"\"new2\"=\"2\"\r\n"
                                          u"\"new1\"=\"1\"\r\n"
                                          u"\r\n"
                                          u"[HKEY_LOCAL_MACHINE\\P\\c2]\r\n\r\n"
                                          u"[HKEY_LOCAL_MACHINE\\P\\c1]\r\n\r\n"
                                          u"[HKEY_LOCAL_MACHINE\\APPS]\r\n"
                                          u"\"v\"=\"1\"\r\n"
                                          u"\r\n"
                                          u"[HKEY_LOCAL_MACHINE\\APPS\\Sub]\r\n\r\n"
                                          u"[HKEY_LOCAL_MACHINE\\Fresh]\r\n\r\n"));
}

// Two values that a hasty comparison would call equal: long data that differs in its last byte,
// and the same single byte under another type.
TEST(RegistryDiffTest, DataComparesWholeAndExactly) {
    TempRegistry a;
    TempRegistry b;
    Bytes big(20000, 0x11);
    for (TempRegistry* each : {&a, &b}) {
        const KeyHandle key = each->Create(kLocalMachineHandle, u"K");
        each->Set(key, u"big", registry::REG_BINARY, big);
        each->Set(key, u"typed", registry::REG_BINARY, {1});
        each->Device().CloseKey(key);
        // Runs after A has been written, so A's data ends in 0x11 and B's in 0x12, with the 19999
        // bytes before it alike.
        big.back() = 0x12;
    }
    const KeyHandle key = b.Create(kLocalMachineHandle, u"K");
    // Setting it again in B changes the type alone; the data is still the one byte 1.
    b.Set(key, u"typed", registry::REG_NONE, {1});
    b.Device().CloseKey(key);

    struct Counter final : DiffSink {
        Status KeyRemoved(std::u16string_view, const RemovedSubtree&) override {
            return ERROR_SUCCESS;
        }
        Status KeyDiffers(std::u16string_view path, KeyChange change, std::uint32_t,
                          std::span<const ValueDifference> values) override {
            // The sink checks as it is called: the one key reported must be K, as a changed key
            // and with changed values, none added or removed.
            EXPECT_EQ(path, u"HKEY_LOCAL_MACHINE\\K");
            EXPECT_EQ(change, KeyChange::Changed);
            for (const ValueDifference& value : values) {
                EXPECT_EQ(value.change, ValueChange::Changed);
                names.emplace_back(value.name);
                sizes.push_back(value.data.size());
            }
            return ERROR_SUCCESS;
        }
        std::string Reason() const override { return {}; }
        std::vector<std::u16string> names;
        std::vector<std::size_t> sizes;
    } counter;
    const DiffResult result = DiffRegistries(a.Store(), b.Store(), RootKey::None, u"", counter);
    EXPECT_EQ(result.status, ERROR_SUCCESS);
    EXPECT_TRUE(result.differ);
    // `typed` was set last and is therefore listed first, so this order comes from the names and
    // not from the registry's own listing. The sizes show that the long data reaches the sink
    // whole.
    EXPECT_EQ(counter.names, (std::vector<std::u16string>{u"big", u"typed"}));
    EXPECT_EQ(counter.sizes, (std::vector<std::size_t>{20000, 1}));
}

// A key's subkeys are read ahead while bounds on their number and bytes allow; those beyond
// are read at their turn. Changes on either side of the bounds are all found, in name order.
struct WideCase {
    // Becomes the name of the test case, so it must be made of letters and digits.
    const char* label;
    int subkeys;
    // At least 1, because the change is made in the last byte of the data.
    std::size_t dataBytes;
    // Must be in ascending order: the test turns it into the expected paths as it stands, and the
    // walk reports keys by name.
    std::vector<int> changed;  // subkeys whose data B changes, by the number in their names
};

class DiffWideKeyTest : public ::testing::TestWithParam<WideCase> {};

std::u16string SubkeyName(int number) {
    std::u16string name = u"S";
    // Adding 10000 and dropping the first digit pads the number to four places: 7 gives 10007 and
    // so S0007. The order of names is then the order of numbers, which holds for numbers up to
    // 9999.
    for (const char digit : std::to_string(10000 + number).substr(1)) {
        name.push_back(static_cast<char16_t>(digit));
    }
    return name;
}

TEST_P(DiffWideKeyTest, FindsEveryChange) {
    const WideCase& wide = GetParam();
    TempRegistry a;
    TempRegistry b;
    for (TempRegistry* each : {&a, &b}) {
        // The thousands of writes go in as one batch, whose status comes from the function passed
        // to it.
        ASSERT_EQ(each->Device().RunBatch([&] {
            const KeyHandle key = each->Create(kLocalMachineHandle, u"K");
            for (int i = 0; i < wide.subkeys; ++i) {
                // The fill byte is the number modulo 256, so key 300 holds 0x2C. Neighbouring keys
                // have different data, and mixing them up would be noticed.
                Bytes data(wide.dataBytes, static_cast<std::uint8_t>(i));
                if (each == &b &&
                    std::find(wide.changed.begin(), wide.changed.end(), i) != wide.changed.end()) {
                    // Flipping all the bits changes the last byte whatever it was, while the
                    // length stays the same, so the data has to be read to its end to find the
                    // difference.
                    data.back() ^= 0xFF;
                }
                const KeyHandle child = each->Create(key, SubkeyName(i));
                each->Set(child, u"v", registry::REG_BINARY, data);
                each->Device().CloseKey(child);
            }
            each->Device().CloseKey(key);
            return ERROR_SUCCESS;
        }),
                  ERROR_SUCCESS);
    }
    struct Paths final : DiffSink {
        Status KeyRemoved(std::u16string_view, const RemovedSubtree&) override {
            return ERROR_SUCCESS;
        }
        Status KeyDiffers(std::u16string_view path, KeyChange, std::uint32_t,
                          std::span<const ValueDifference>) override {
            // Paths are kept in the order of the calls, so the comparison below checks the order
            // of the walk as well as its findings. A key reported twice, or K itself, would fail
            // it.
            paths.emplace_back(path);
            return ERROR_SUCCESS;
        }
        std::string Reason() const override { return {}; }
        std::vector<std::u16string> paths;
    } sink;
    const DiffResult result = DiffRegistries(a.Store(), b.Store(), RootKey::None, u"", sink);
    EXPECT_EQ(result.status, ERROR_SUCCESS);
    std::vector<std::u16string> expected;
    for (const int i : wide.changed) {
        expected.push_back(u"HKEY_LOCAL_MACHINE\\K\\" + SubkeyName(i));
    }
    EXPECT_EQ(sink.paths, expected);
}

// Subkeys are listed newest first: the highest numbers are read ahead, the lowest are not.
INSTANTIATE_TEST_SUITE_P(
    Bounds, DiffWideKeyTest,
    ::testing::Values(WideCase{"MoreKeysThanReadAhead", 4200, 4, {0, 50, 2000, 4199}},
                      WideCase{"MoreBytesThanReadAhead", 12, 1024 * 1024, {0, 5, 11}}),
    [](const ::testing::TestParamInfo<WideCase>& info) { return info.param.label; });

// Narrows the comparison to one path at a time. Between them the paths name a key that only A has,
// one that only B has, one that neither has, one that both share, and one that the two spell
// differently.
TEST(RegistryDiffTest, KeyScope) {
    TempRegistry a;
    TempRegistry b;
    // Deep lies below OnlyA so that the expected patch can show a single deletion line for the
    // whole subtree.
    const KeyHandle onlyA = a.Create(kLocalMachineHandle, u"Soft\\OnlyA\\Deep");
    a.SetText(onlyA, u"v", u"1");
    a.Device().CloseKey(onlyA);
    const KeyHandle onlyB = b.Create(kLocalMachineHandle, u"Soft\\OnlyB");
    b.SetText(onlyB, u"v", u"2");
    b.Device().CloseKey(onlyB);
    // Lies in B alone and outside the paths asked for, so it must appear in none of the patches.
    b.Device().CloseKey(b.Create(kLocalMachineHandle, u"Other"));
    a.Device().CloseKey(a.Create(kLocalMachineHandle, u"Mixed\\x"));
    b.Device().CloseKey(b.Create(kLocalMachineHandle, u"MIXED\\x"));

    struct Case {
        std::u16string subpath;
        std::u16string patch;
    };
    // The paths are partly given in lower case, while the patches use the registries' own
    // spelling. A path that neither side has gives an empty patch and no error. For \mixed the key
    // itself is respelled, so it is deleted as A spells it and made again as B does, with x below
    // it.
    const Case cases[] = {
        {u"\\soft\\onlya", u"[-HKEY_LOCAL_MACHINE\\Soft\\OnlyA]\r\n\r\n"},
        {u"\\soft\\onlyb", u"[HKEY_LOCAL_MACHINE\\Soft\\OnlyB]\r\n\"v\"=\"2\"\r\n\r\n"},
        {u"\\Soft\\Neither", u""},
        {u"\\Soft",
         u"[-HKEY_LOCAL_MACHINE\\Soft\\OnlyA]\r\n\r\n"
         u"[HKEY_LOCAL_MACHINE\\Soft\\OnlyB]\r\n\"v\"=\"2\"\r\n\r\n"},
        {u"\\mixed",
         u"[-HKEY_LOCAL_MACHINE\\Mixed]\r\n\r\n"
         u"[HKEY_LOCAL_MACHINE\\MIXED]\r\n\r\n[HKEY_LOCAL_MACHINE\\MIXED\\x]\r\n\r\n"},
    };
    for (const Case& each : cases) {
        const Patch patch =
            MakePatch(a.Device(), b.Device(), kWinCE, RootKey::HKEY_LOCAL_MACHINE, each.subpath);
        EXPECT_EQ(patch.status, ERROR_SUCCESS) << patch.reason;
        EXPECT_EQ(patch.bytes, testsupport::Utf16Le(each.patch));
    }
}

// What a flavour cannot write is refused with a reason, never written inexactly.
struct RefusalCase {
    std::u16string keyName;
    std::u16string valueName;
    Bytes data;  // the value's data, REG_MULTI_SZ unless `type` says otherwise
    ExportFormat format;
    bool refused;
    // Comes last and has a default, so the cases that use a list can leave it out.
    std::uint32_t type = registry::REG_MULTI_SZ;
};

class DiffRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// B holds one key with one value and A nothing. A refusal must have the right status and name the
// key; a patch that is not refused must turn an empty registry into B exactly, so accepting a case
// too readily fails as well.
TEST_P(DiffRefusalTest, RefusesOnlyWhatTheFlavourCannotHold) {
    const RefusalCase& refusal = GetParam();
    TempRegistry a;
    TempRegistry b;
    const KeyHandle key = b.Create(kLocalMachineHandle, refusal.keyName);
    b.Set(key, refusal.valueName, refusal.type, refusal.data);
    b.Device().CloseKey(key);
    const Patch patch = MakePatch(a.Device(), b.Device(), refusal.format);
    if (refusal.refused) {
        EXPECT_EQ(patch.status, ERROR_INVALID_PARAMETER);
        EXPECT_NE(patch.reason.find("cannot write HKEY_LOCAL_MACHINE"), std::string::npos)
            << patch.reason;
    } else {
        ASSERT_EQ(patch.status, ERROR_SUCCESS) << patch.reason;
        // An empty registry does for a copy of A, which is empty too.
        TempRegistry target;
        Apply(target.Device(), patch.bytes, refusal.format);
        EXPECT_EQ(TakeSnapshot(target.Device()), TakeSnapshot(b.Device()));
    }
}

// A list of one string, the bytes 61 00 00 00 00 00, which every flavour can hold. In the cases
// that use it, the name alone decides.
const Bytes kList = Units(u"a\0"sv, true);
constexpr ExportFormat kRegEdit5 = ExportFormat::RegEdit5;
constexpr ExportFormat kRegEdit4 = ExportFormat::RegEdit4;

// Key names with a line break are refused in both UTF-16 flavours tried. In RegEdit4 a quote with
// a line break after it is refused, while a break before the quote is accepted. RegEdit5 takes a
// name that RegEdit4 refuses. The euro sign passes as REG_SZ but not in a list, where a unit must
// fit a byte. The REG_EXPAND_SZ "ab" with two NULs would be 61 62 00 00, which looks like UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Names, DiffRefusalTest,
    ::testing::Values(
        RefusalCase{u"line\nbreak", u"v", kList, kRemote, true},
        RefusalCase{u"cr\r", u"v", kList, kWinCE, true},
        RefusalCase{u"Ελληνικά", u"v", kList, kRegEdit5, true},
        RefusalCase{u"Ελληνικά", u"v", kList, kRemote, false},
        RefusalCase{u"K", u"Данные", kList, kRegEdit4, true},
        RefusalCase{u"K", u"a\"=b", kList, kRegEdit4, true},
        RefusalCase{u"K", u"a\" =b", kList, kRegEdit4, true},
        RefusalCase{u"K", u"a\"\nb", kList, kRegEdit4, true},
        RefusalCase{u"K", u"a\"=b", kList, kRegEdit5, false},
        RefusalCase{u"K", u"a\"b\nc", kList, kRegEdit4, true},
        RefusalCase{u"K", u"a\nb\"c", kList, kRegEdit4, false},
        RefusalCase{u"K", u"v", Units(u"Данные\0"sv, true), kRegEdit5, true},
        RefusalCase{u"K", u"v", {'a', 0, 0}, kRegEdit4, true},
        // A desktop editor reads hex(7) in the code page, the loader a unit a byte.
        RefusalCase{u"K", u"v", Units(u"\x20AC\0"sv, true), kRegEdit4, true},
        RefusalCase{u"K", u"v", Units(u"\x80\0"sv, true), kRegEdit5, true},
        RefusalCase{u"K", u"v", Units(u"caf\xE9\0"sv, true), kRegEdit5, false},
        // Text goes to an 8-bit patch as code-page text only.
        RefusalCase{u"K", u"v", Units(u"Данные"), kRegEdit5, true, registry::REG_SZ},
        RefusalCase{u"K", u"v", {'a', 0, 'b'}, kRegEdit5, true, registry::REG_SZ},
        RefusalCase{u"K", u"v", Units(u"caf\xE9\r\n\x20AC"), kRegEdit4, false, registry::REG_SZ},
        RefusalCase{u"K", u"v", Units(u"ab", false), kRegEdit5, false, registry::REG_SZ},
        RefusalCase{u"K", u"v", Units(u"Данные"), kRegEdit4, true, registry::REG_EXPAND_SZ},
        RefusalCase{u"K", u"v", Units(u"ab\0"sv, true), kRegEdit5, true, registry::REG_EXPAND_SZ},
        RefusalCase{u"K", u"v", Units(u"%x%\r\n"), kRegEdit5, false, registry::REG_EXPAND_SZ},
        RefusalCase{u"K", u"v", Units(u"\x20AC\"\0"sv, true), kRegEdit5, true},
        RefusalCase{u"K", u"v", Units(u"Данные\0"sv, true), kWinCE, false}));

}  // namespace
}  // namespace zubrel::regfile
