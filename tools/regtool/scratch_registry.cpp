// Temporary registries for diff and import --dry-run, and copying a registry into one.
#include "scratch_registry.h"

#include <stdlib.h>

#include <fstream>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

namespace zubrel::regtool {

namespace {

using platform::ERROR_MORE_DATA;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr int kGrowAttempts = 8;

// Closes an opened key when it ends.
class OwnedKey {
  public:
    explicit OwnedKey(DeviceRegistry& registry) : m_registry(registry) {}
    ~OwnedKey() {
        if (m_key != platform::registry::kNullHandle) {
            m_registry.CloseKey(m_key);
        }
    }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;

    KeyHandle* Out() { return &m_key; }
    KeyHandle Get() const { return m_key; }

  private:
    DeviceRegistry& m_registry;
    KeyHandle m_key = platform::registry::kNullHandle;
};

struct CopiedValue {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct CopiedKey {
    std::u16string name;
    std::u16string keyClass;
};

class Copier {
  public:
    Copier(DeviceRegistry& from, DeviceRegistry& to)
        : m_from(from),
          m_to(to),
          m_name(platform::registry::kEngineMaxNameUnits + 1),
          m_class(platform::registry::kEngineMaxClassUnits + 1),
          m_data(64 * 1024) {}

    // Items are created from the last index down, so that the newest-first registry enumerates
    // the copy in the original's order.
    Status Key(KeyHandle source, KeyHandle target) {
        std::vector<CopiedValue> values;
        if (const Status status = ReadValues(source, values); status != ERROR_SUCCESS) {
            return status;
        }
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            const Status status = m_to.SetValue(target, it->name, it->type, it->data.data(),
                                                static_cast<std::uint32_t>(it->data.size()));
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        std::vector<CopiedKey> subkeys;
        if (const Status status = ReadSubkeys(source, subkeys); status != ERROR_SUCCESS) {
            return status;
        }
        for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it) {
            OwnedKey from(m_from);
            OwnedKey to(m_to);
            Status status = m_from.OpenKey(source, it->name, from.Out());
            if (status == ERROR_SUCCESS) {
                status = m_to.CreateKey(target, it->name, it->keyClass, to.Out(), nullptr);
            }
            if (status == ERROR_SUCCESS) {
                status = Key(from.Get(), to.Get());
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

  private:
    Status ReadValues(KeyHandle key, std::vector<CopiedValue>& values) {
        int attempts = 0;
        for (std::uint32_t index = 0;;) {
            auto units = static_cast<std::uint32_t>(m_name.size());
            std::uint32_t type = 0;
            auto bytes = static_cast<std::uint32_t>(m_data.size());
            const Status status =
                m_from.EnumValue(key, index, m_name.data(), &units, &type, m_data.data(), &bytes);
            if (status == ERROR_NO_MORE_ITEMS) {
                return ERROR_SUCCESS;
            }
            if (status == ERROR_MORE_DATA && ++attempts <= kGrowAttempts) {
                m_data.resize(std::max<std::size_t>(bytes, m_data.size() * 2));
                continue;
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
            values.push_back({std::u16string(m_name.data(), units), type,
                              std::vector<std::uint8_t>(m_data.begin(), m_data.begin() + bytes)});
            attempts = 0;
            ++index;
        }
    }

    Status ReadSubkeys(KeyHandle key, std::vector<CopiedKey>& subkeys) {
        for (std::uint32_t index = 0;; ++index) {
            auto units = static_cast<std::uint32_t>(m_name.size());
            auto classUnits = static_cast<std::uint32_t>(m_class.size());
            const Status status =
                m_from.EnumKey(key, index, m_name.data(), &units, m_class.data(), &classUnits);
            if (status == ERROR_NO_MORE_ITEMS) {
                return ERROR_SUCCESS;
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
            subkeys.push_back(
                {std::u16string(m_name.data(), units), std::u16string(m_class.data(), classUnits)});
        }
    }

    DeviceRegistry& m_from;
    DeviceRegistry& m_to;
    std::vector<char16_t> m_name;
    std::vector<char16_t> m_class;
    std::vector<std::uint8_t> m_data;
};

}  // namespace

ScratchFolder::~ScratchFolder() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::unique_ptr<DeviceRegistry> ScratchFolder::NewRegistry(std::ostream& err,
                                                           platform::regload::Seed seed) {
    if (m_path.empty()) {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "zubrel-regtool-XXXXXX").string();
        if (error || ::mkdtemp(pattern.data()) == nullptr) {
            err << "regtool: cannot make a temporary folder in "
                << std::filesystem::temp_directory_path(error).string() << "\n";
            return nullptr;
        }
        m_path = pattern;
    }
    const std::filesystem::path file = m_path / ("scratch-" + std::to_string(m_files++) + ".db");
    DeviceRegistry::OpenResult opened = platform::regload::OpenDeviceRegistry(file.string(), seed);
    if (!opened.registry) {
        err << "regtool: " << file.string() << ": "
            << (opened.message.empty() ? platform::StatusText(opened.status) : opened.message)
            << " (" << opened.status << ")\n";
    }
    return std::move(opened.registry);
}

bool IsRegistryFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string header(kSqliteHeader.size(), '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    return in && header == kSqliteHeader;
}

std::unique_ptr<DeviceRegistry> OpenRegistryOperand(const std::string& path,
                                                    const platform::regload::LoadOptions& options,
                                                    ScratchFolder& scratch, std::ostream& err) {
    if (IsRegistryFile(path)) {
        DeviceRegistry::OpenResult opened = DeviceRegistry::Open(path, false);
        if (!opened.registry) {
            err << "regtool: " << path << ": "
                << (opened.message.empty() ? platform::StatusText(opened.status) : opened.message)
                << " (" << opened.status << ")\n";
        }
        return std::move(opened.registry);
    }
    std::unique_ptr<DeviceRegistry> registry = scratch.NewRegistry(err);
    if (!registry) {
        return nullptr;
    }
    const platform::regload::LoadResult loaded =
        platform::regload::LoadRegFile(*registry, path, options);
    for (const std::string& warning : loaded.warnings) {
        err << warning << '\n';
    }
    if (loaded.status != ERROR_SUCCESS) {
        err << (loaded.error.empty() ? path + ": " + platform::StatusText(loaded.status)
                                     : loaded.error)
            << '\n';
        return nullptr;
    }
    return registry;
}

Status CopyRegistry(DeviceRegistry& from, DeviceRegistry& to) {
    Copier copier(from, to);
    return from.RunSnapshot([&] {
        return to.RunBatch([&]() -> Status {
            for (const KeyHandle root :
                 {platform::registry::kClassesRootHandle, platform::registry::kCurrentUserHandle,
                  platform::registry::kLocalMachineHandle, platform::registry::kUsersHandle}) {
                if (const Status status = copier.Key(root, root); status != ERROR_SUCCESS) {
                    return status;
                }
            }
            return ERROR_SUCCESS;
        });
    });
}

}  // namespace zubrel::regtool
