// regtool query: a key's values and subkeys, or its whole subtree, in the registry's order.
#include <ostream>
#include <vector>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "output_lines.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"
#include "registry/value_data.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

using platform::ERROR_MORE_DATA;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;

class TreePrinter {
  public:
    TreePrinter(const registry::RegistryStore& store, std::ostream& out)
        : m_store(store),
          m_out(out),
          m_name(platform::registry::kEngineMaxNameUnits + 1),
          m_data(4096) {}

    // The key's line, its values, then each subkey: its line alone, or with `recursive` its
    // whole subtree. On failure, FailedKey() tells where.
    Status PrintKey(KeyHandle key, const std::u16string& keyNameText, bool recursive) {
        m_out << KeyLine(keyNameText) << '\n';
        Status status = PrintValues(key);
        for (std::uint32_t index = 0; status == ERROR_SUCCESS; ++index) {
            std::uint32_t nameUnits = static_cast<std::uint32_t>(m_name.size());
            status = m_store.EnumSubkey(key, index, m_name.data(), &nameUnits);
            if (status == ERROR_NO_MORE_ITEMS) {
                return ERROR_SUCCESS;
            }
            if (status != ERROR_SUCCESS) {
                break;
            }
            const std::u16string name(m_name.data(), nameUnits);
            const std::u16string childText = keyNameText + u'\\' + name;
            if (!recursive) {
                m_out << KeyLine(childText) << '\n';
                continue;
            }
            registry::ScopedKey child(m_store);
            status = m_store.OpenKey(key, name, child.Out());
            if (status != ERROR_SUCCESS) {
                m_failedKey = childText;
                return status;
            }
            status = PrintKey(child.Get(), childText, recursive);
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        m_failedKey = keyNameText;
        return status;
    }

    const std::u16string& FailedKey() const { return m_failedKey; }

  private:
    Status PrintValues(KeyHandle key) {
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t nameUnits = 0;
            std::uint32_t type = 0;
            std::uint32_t dataBytes = 0;
            Status status = ERROR_MORE_DATA;
            while (status == ERROR_MORE_DATA) {
                nameUnits = static_cast<std::uint32_t>(m_name.size());
                dataBytes = static_cast<std::uint32_t>(m_data.size());
                status = m_store.EnumValue(key, index, m_name.data(), &nameUnits, &type,
                                           m_data.data(), &dataBytes);
                if (status == ERROR_MORE_DATA && dataBytes <= m_data.size()) {
                    return status;  // the name, not the data, did not fit: nothing to grow
                }
                if (status == ERROR_MORE_DATA) {
                    m_data.resize(dataBytes);
                }
            }
            if (status == ERROR_NO_MORE_ITEMS) {
                return ERROR_SUCCESS;
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
            m_out << ValueLine(std::u16string_view(m_name.data(), nameUnits), type,
                               std::span(m_data.data(), dataBytes))
                  << '\n';
        }
    }

    const registry::RegistryStore& m_store;
    std::ostream& m_out;
    std::vector<char16_t> m_name;
    std::vector<std::uint8_t> m_data;
    std::u16string m_failedKey;
};

}  // namespace

int RunQuery(Context& context) {
    const std::optional<registry::KeyLocation> location = context.KeyOperand(true);
    if (!location) {
        return kExitUsage;
    }
    const bool recursive = context.invocation.Has("--recursive");
    const auto device = context.OpenRegistry(platform::registry::FileAccess::Read);
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    TreePrinter printer(store, context.out);

    if (location->root == registry::RootKey::None) {
        for (registry::RootKey root : registry::kRootKeys) {
            const std::u16string text(registry::RootName(root, registry::RootNameStyle::Long));
            if (!recursive) {
                context.out << KeyLine(text) << '\n';
                continue;
            }
            const Status status = printer.PrintKey(registry::RootHandle(root), text, true);
            if (status != ERROR_SUCCESS) {
                return context.Failure(Utf16ToUtf8(printer.FailedKey()), status);
            }
        }
        return kExitSuccess;
    }

    const std::u16string text = registry::FormatKeyNameText(*location);
    registry::ScopedKey key(store);
    Status status = registry::OpenLocation(store, *location, key);
    if (status != ERROR_SUCCESS) {
        return context.Failure(Utf16ToUtf8(text), status);
    }
    status = printer.PrintKey(key.Get(), text, recursive);
    if (status != ERROR_SUCCESS) {
        return context.Failure(Utf16ToUtf8(printer.FailedKey()), status);
    }
    return kExitSuccess;
}

}  // namespace zubrel::regtool
