// RegistryStore over a fresh device registry: the uses the system relies on.
#include "registry/registry_store.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "registry/limits.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "temp_registry.h"

namespace zubrel::registry {
namespace {

using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_MORE_DATA;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;

// Runs RegistryStore against a registry made anew for each test, with the fixture owning it and
// lending out its device and store. The tests create keys and values under a root, mostly through
// ScopedKey, and then read them back by name, by index or by visitor. They cover when a handle
// stops working, what happens when a buffer is too small, and the newest-first order of listings.
// The later ones check what a recursive delete, a batch and a snapshot promise about the state
// seen afterwards.
class RegistryStoreTest : public ::testing::Test {
  protected:
    testsupport::TempRegistry m_registry;
    // Both pointers lead into m_registry, which must stay declared before them because members are
    // initialized in order of declaration.
    platform::registry::DeviceRegistry* m_device = &m_registry.Device();
    const RegistryStore* m_store = &m_registry.Store();
};

TEST_F(RegistryStoreTest, ScopedKeyClosesItsKey) {
    // Kept outside the inner scope so that the handle's number can still be tried after its
    // ScopedKey is gone.
    KeyHandle raw = platform::registry::kNullHandle;
    {
        ScopedKey key(*m_store);
        ASSERT_EQ(
            m_store->CreateKey(RootHandle(RootKey::HKEY_CURRENT_USER), u"Software", u"", key.Out()),
            ERROR_SUCCESS);
        raw = key.Get();
        EXPECT_TRUE(key);
        // Starts at 99 so that the 0 expected below proves the call wrote the count.
        std::uint32_t subKeys = 99;
        EXPECT_EQ(m_store->QueryKeyInfo(raw, &subKeys), ERROR_SUCCESS);
        EXPECT_EQ(subKeys, 0u);
    }
    std::uint32_t subKeys = 0;
    // The same handle worked inside the scope, so the refusal here comes from the close in
    // ScopedKey's destructor.
    EXPECT_EQ(m_store->QueryKeyInfo(raw, &subKeys), ERROR_INVALID_HANDLE);
    // Roots are never closed: holding one in a ScopedKey leaves it usable.
    { ScopedKey root(*m_store, RootHandle(RootKey::HKEY_CURRENT_USER)); }
    EXPECT_EQ(m_store->QueryKeyInfo(RootHandle(RootKey::HKEY_CURRENT_USER), &subKeys),
              ERROR_SUCCESS);
    // The one subkey is Software: closing its handle did not remove the key.
    EXPECT_EQ(subKeys, 1u);
}

TEST_F(RegistryStoreTest, LargeValueExistsButDoesNotEnumerateIntoTheDataBuffer) {
    ScopedKey key(*m_store);
    ASSERT_EQ(m_store->CreateKey(RootHandle(RootKey::HKEY_LOCAL_MACHINE), u"Big", u"", key.Out()),
              ERROR_SUCCESS);
    // One byte more than the data buffer below, the smallest size that does not fit.
    const std::vector<std::uint8_t> big(kDataCapacity + 1, 0xAB);
    const std::uint8_t small[] = {1, 2, 3, 4};
    ASSERT_EQ(m_store->SetValue(key.Get(), u"Small", REG_BINARY, small, sizeof small),
              ERROR_SUCCESS);
    ASSERT_EQ(m_store->SetValue(key.Get(), u"Huge", REG_BINARY, big.data(),
                                static_cast<std::uint32_t>(big.size())),
              ERROR_SUCCESS);

    // Names match without regard to case, so Huge is found as huge and HUGE. With no data buffer
    // passed, the query answers whether the value exists and of what type, and the size of its
    // data does not matter.
    EXPECT_EQ(m_store->QueryValue(key.Get(), u"huge"), ERROR_SUCCESS);
    std::uint32_t type = 0;
    EXPECT_EQ(m_store->QueryValue(key.Get(), u"HUGE", &type), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);

    // Newest first: index 0 is the large value, and a 4096-byte buffer fails there.
    char16_t name[kNameCapacity];
    std::uint32_t nameUnits = kNameCapacity;
    std::uint8_t data[kDataCapacity];
    std::uint32_t dataBytes = kDataCapacity;
    EXPECT_EQ(m_store->EnumValue(key.Get(), 0, name, &nameUnits, &type, data, &dataBytes),
              ERROR_MORE_DATA);
    // Both counts go in as capacities and come out as lengths, so they are set again before the
    // next call, also after one that failed.
    nameUnits = kNameCapacity;
    dataBytes = kDataCapacity;
    // A value that does not fit blocks just its own index; the next one can still be read.
    ASSERT_EQ(m_store->EnumValue(key.Get(), 1, name, &nameUnits, &type, data, &dataBytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string_view(name, nameUnits), u"Small");
    EXPECT_EQ(dataBytes, sizeof small);
    nameUnits = kNameCapacity;
    // The key has two values, at indexes 0 and 1, so index 2 is the first past the end.
    EXPECT_EQ(m_store->EnumValue(key.Get(), 2, name, &nameUnits), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryStoreTest, VisitValuesGivesItemsBeyondTheUsualBuffersWholeInTheRegistrysOrder) {
    // This is a plain handle without a ScopedKey, so the test closes it by hand further down.
    const KeyHandle key = m_registry.Create(platform::registry::kLocalMachineHandle, u"Big");
    const std::u16string longName(300, u'n');
    // 70000 bytes is also more than a 16-bit length could hold, whose limit is 65535.
    const testsupport::Bytes big(70000, 0xAB);
    m_registry.Set(key, u"small", REG_DWORD, testsupport::Word(7));
    m_registry.Set(key, longName, REG_BINARY, big);
    m_registry.Set(key, u"", REG_SZ, testsupport::Utf16(u"x"));
    // The visitor receives views of name and data, so the test takes copies to compare once the
    // visit is over.
    struct Seen {
        std::u16string name;
        std::uint32_t type;
        testsupport::Bytes data;
    };
    std::vector<Seen> seen;
    EXPECT_EQ(
        m_store->VisitValues(
            key,
            [&](std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
                seen.push_back(
                    {std::u16string(name), type, testsupport::Bytes(data.begin(), data.end())});
                return ERROR_SUCCESS;
            }),
        ERROR_SUCCESS);
    // The values were set as small, the long name, then the default value, and they come back in
    // reverse. Stopping here on a wrong count keeps the indexing below within the vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, u"");
    EXPECT_EQ(seen[0].data, testsupport::Utf16(u"x"));
    EXPECT_EQ(seen[1].name, longName);
    EXPECT_EQ(seen[1].type, REG_BINARY);
    EXPECT_EQ(seen[1].data, big);
    EXPECT_EQ(seen[2].name, u"small");
    EXPECT_EQ(seen[2].data, testsupport::Word(7));
    m_store->CloseKey(key);
    // The visitor returns success, so the error can come from nothing but the closed handle.
    EXPECT_EQ(
        m_store->VisitValues(key, [](std::u16string_view, std::uint32_t,
                                     std::span<const std::uint8_t>) { return ERROR_SUCCESS; }),
        ERROR_INVALID_HANDLE);
}

TEST_F(RegistryStoreTest, DeleteKeyRemovesThreeLevelsInOneCall) {
    const KeyHandle machine = RootHandle(RootKey::HKEY_LOCAL_MACHINE);
    {
        ScopedKey leaf(*m_store);
        // One call makes Top, Middle, Bottom and Leaf, and the leading backslash is accepted. The
        // scope closes the leaf before the delete below.
        ASSERT_EQ(m_store->CreateKey(machine, u"\\Top\\Middle\\Bottom\\Leaf", u"", leaf.Out()),
                  ERROR_SUCCESS);
        const std::uint8_t one[] = {1, 0, 0, 0};
        ASSERT_EQ(m_store->SetValue(leaf.Get(), u"V", REG_DWORD, one, 4), ERROR_SUCCESS);
    }
    std::uint32_t disposition = 0;
    ScopedKey top(*m_store);
    // Creating a key that exists opens it instead, here even with the name in other letter case,
    // and the disposition tells which of the two happened.
    ASSERT_EQ(m_store->CreateKey(machine, u"top", u"", top.Out(), &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, platform::registry::REG_OPENED_EXISTING_KEY);
    // Lets go of the handle first, so the delete runs with no handle of this test open on the
    // tree.
    top.Reset();

    ASSERT_EQ(m_store->DeleteKey(machine, u"Top"), ERROR_SUCCESS);
    ScopedKey probe(*m_store);
    // The deepest path and the top are both probed, as the delete has to take the whole branch.
    EXPECT_EQ(m_store->OpenKey(machine, u"\\Top\\Middle\\Bottom\\Leaf", probe.Out()),
              platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m_store->OpenKey(machine, u"Top", probe.Out()), platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStoreTest, BatchLandsWholeOrNotAtAll) {
    const KeyHandle machine = RootHandle(RootKey::HKEY_LOCAL_MACHINE);
    const std::uint8_t one[] = {1, 0, 0, 0};
    // RunBatch hands back the status its body returned, and a status other than success undoes the
    // body's earlier steps. Here the key and its value were both written before DeleteValue
    // failed.
    const Status failed = m_store->RunBatch([&] {
        ScopedKey key(*m_store);
        Status status = m_store->CreateKey(machine, u"Half", u"", key.Out());
        if (status == ERROR_SUCCESS) {
            status = m_store->SetValue(key.Get(), u"V", REG_DWORD, one, 4);
        }
        // The last step fails: nothing of the batch may remain.
        return status == ERROR_SUCCESS ? m_store->DeleteValue(key.Get(), u"Missing") : status;
    });
    EXPECT_EQ(failed, platform::ERROR_FILE_NOT_FOUND);
    ScopedKey probe(*m_store);
    EXPECT_EQ(m_store->OpenKey(machine, u"Half", probe.Out()), platform::ERROR_FILE_NOT_FOUND);

    // The same two steps without the failing one must stay. This shows that Half is missing
    // because the batch was undone, not because the steps did nothing.
    EXPECT_EQ(m_store->RunBatch([&] {
        ScopedKey key(*m_store);
        const Status status = m_store->CreateKey(machine, u"Whole", u"", key.Out());
        return status == ERROR_SUCCESS ? m_store->SetValue(key.Get(), u"V", REG_DWORD, one, 4)
                                       : status;
    }),
              ERROR_SUCCESS);
    ASSERT_EQ(m_store->OpenKey(machine, u"Whole", probe.Out()), ERROR_SUCCESS);
    EXPECT_EQ(m_store->QueryValue(probe.Get(), u"V"), ERROR_SUCCESS);
}

// A second open of the same file plays another process changing the registry meanwhile.
TEST_F(RegistryStoreTest, SnapshotSeesOneStateWhileAnotherWriterChangesIt) {
    const KeyHandle machine = RootHandle(RootKey::HKEY_LOCAL_MACHINE);
    const std::uint8_t data[] = {7, 0, 0, 0};
    // A is made before B, so the newest-first listing below gives B, then A.
    for (const char16_t* name : {u"\\Old\\A", u"\\Old\\B"}) {
        ScopedKey key(*m_store);
        ASSERT_EQ(m_store->CreateKey(machine, name, u"", key.Out()), ERROR_SUCCESS);
        ASSERT_EQ(m_store->SetValue(key.Get(), u"V", REG_DWORD, data, 4), ERROR_SUCCESS);
    }
    // A fresh open has loaded no values yet, so the snapshot must read them from its own state.
    auto reopened = platform::registry::DeviceRegistry::Open(m_device->Path());
    ASSERT_NE(reopened.registry, nullptr);
    const RegistryStore reader(*reopened.registry);
    auto other = platform::registry::DeviceRegistry::Open(m_device->Path());
    ASSERT_NE(other.registry, nullptr);

    std::vector<std::u16string> seen;
    // The other registry deletes the tree inside the body but before the reader's first read. The
    // snapshot's state must therefore be fixed when RunSnapshot enters the body, not when
    // something is first read.
    const Status status = reader.RunSnapshot([&] {
        EXPECT_EQ(other.registry->DeleteKey(machine, u"Old"), ERROR_SUCCESS);
        ScopedKey old(reader);
        Status result = reader.OpenKey(machine, u"Old", old.Out());
        for (std::uint32_t index = 0; result == ERROR_SUCCESS; ++index) {
            char16_t name[kNameCapacity];
            std::uint32_t units = kNameCapacity;
            result = reader.EnumSubkey(old.Get(), index, name, &units);
            if (result != ERROR_SUCCESS) {
                break;
            }
            // On success units holds the length of the name, so the text is built without relying
            // on a terminator.
            seen.emplace_back(name, units);
            ScopedKey child(reader);
            EXPECT_EQ(reader.OpenKey(old.Get(), seen.back(), child.Out()), ERROR_SUCCESS);
            std::uint8_t read[4] = {};
            std::uint32_t bytes = sizeof read;
            EXPECT_EQ(reader.QueryValue(child.Get(), u"V", nullptr, read, &bytes), ERROR_SUCCESS);
            EXPECT_EQ(read[0], 7);
        }
        // Inside a snapshot the reader may not write, and the refusal does not end the snapshot.
        EXPECT_EQ(reader.SetValue(machine, u"X", REG_DWORD, data, 4),
                  platform::ERROR_INVALID_PARAMETER);
        // Running out of subkeys is how the loop normally ends, so that status becomes success.
        // Another one, such as a failed open, goes out through RunSnapshot and fails the check
        // below.
        return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
    });
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"B", u"A"}));
    // After the snapshot the reader sees the delete.
    ScopedKey probe(reader);
    EXPECT_EQ(reader.OpenKey(machine, u"Old", probe.Out()), platform::ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace zubrel::registry
