// regtool query: a key's values and subkeys, or its whole subtree, in the registry's order; or
// the line of one value.
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "output_lines.h"
#include "platform/registry/case_fold.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"
#include "registry/value_data.h"
#include "stored_spelling.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;

class TreePrinter {
  public:
    TreePrinter(const registry::RegistryStore& store, std::ostream& out)
        : m_store(store), m_out(out), m_name(platform::registry::kEngineMaxNameUnits + 1) {}

    // The key's line, its values, then each subkey: its line alone, or with `recursive` its
    // whole subtree. On failure, FailedKey() tells where.
    Status PrintKey(KeyHandle key, const std::u16string& keyNameText, bool recursive) {
        m_path = keyNameText;
        m_line.clear();
        AppendKeyText(m_line, keyNameText);
        return PrintTree(key, recursive);
    }

    const std::u16string& FailedKey() const { return m_failedKey; }

    // The line of the value `name` (in any letter case) alone; ERROR_FILE_NOT_FOUND when the
    // key holds no such value.
    Status PrintValue(KeyHandle key, std::u16string_view name) {
        bool found = false;
        const Status status = PrintValues(key, name, &found);
        return status == ERROR_SUCCESS && !found ? platform::ERROR_FILE_NOT_FOUND : status;
    }

  private:
    // PrintKey for the key at m_path, whose line text m_line holds; a subkey's path and text
    // grow from them by its name and go back after it.
    Status PrintTree(KeyHandle key, bool recursive) {
        WriteKeyLine();
        Status status = PrintValues(key);
        for (std::uint32_t index = 0; status == ERROR_SUCCESS; ++index) {
            std::uint32_t nameUnits = static_cast<std::uint32_t>(m_name.size());
            registry::ScopedKey child(m_store);
            // The subkey is opened as it is listed, so its name is never looked up.
            status = recursive
                         ? m_store.OpenSubkeyAt(key, index, m_name.data(), &nameUnits, child.Out())
                         : m_store.EnumSubkey(key, index, m_name.data(), &nameUnits);
            if (status == ERROR_NO_MORE_ITEMS) {
                return ERROR_SUCCESS;
            }
            if (status != ERROR_SUCCESS) {
                break;
            }
            const std::size_t pathUnits = m_path.size();
            const std::size_t lineBytes = m_line.size();
            const std::u16string_view name(m_name.data(), nameUnits);
            m_path.append(1, u'\\').append(name);
            m_line += '\\';
            AppendKeyText(m_line, name);
            if (recursive) {
                status = PrintTree(child.Get(), recursive);
                if (status != ERROR_SUCCESS) {
                    return status;
                }
            } else {
                WriteKeyLine();
            }
            m_path.resize(pathUnits);
            m_line.resize(lineBytes);
        }
        m_failedKey = m_path;
        return status;
    }

    void WriteKeyLine() {
        m_out.put('[');
        m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
        m_out.write("]\n", 2);
    }

    // Every value's line, or with `only` the line of that one value, telling `*found`. The
    // values are handed over as the registry reads them, none kept: a walk of the whole
    // registry holds no value it has passed.
    Status PrintValues(KeyHandle key, std::optional<std::u16string_view> only = std::nullopt,
                       bool* found = nullptr) {
        const Status status = m_store.VisitValues(
            key,
            [&](std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
                if (only && !platform::registry::NamesEqualFolded(name, *only)) {
                    return ERROR_SUCCESS;
                }
                m_out << ValueLine(name, type, data) << '\n';
                if (only) {
                    *found = true;
                    return kPrintedTheOne;
                }
                return ERROR_SUCCESS;
            });
        return status == kPrintedTheOne ? ERROR_SUCCESS : status;
    }

    // What the visitor returns once the one value asked for is printed: it ends the visit. No
    // registry call gives it.
    static constexpr Status kPrintedTheOne = 0xFFFFFFF0u;

    const registry::RegistryStore& m_store;
    std::ostream& m_out;
    std::vector<char16_t> m_name;
    std::u16string m_path;  // of the key being printed
    std::string m_line;     // its line's text, between the brackets
    std::u16string m_failedKey;
};

// The key at `location` as the registry spells it, whatever the letter case it was given in.
registry::KeyLocation Stored(const registry::RegistryStore& store,
                             const registry::KeyLocation& location) {
    registry::KeyLocation stored{location.root, u""};
    registry::ScopedKey key(store, registry::RootHandle(location.root));
    for (const std::u16string_view component : registry::SplitComponents(location.subpath)) {
        const std::u16string name =
            StoredSpelling(component, [&](auto index, auto buffer, auto units) {
                return store.EnumSubkey(key.Get(), index, buffer, units);
            });
        registry::ScopedKey child(store);
        if (store.OpenKey(key.Get(), name, child.Out()) != ERROR_SUCCESS) {
            child.Release();
            return location;
        }
        stored.subpath.append(u"\\").append(name);
        key = std::move(child);
    }
    return stored;
}

// The lines of the key at `location` (or of "My Device"), or of its value `valueName`.
int PrintQuery(const Context& context, const registry::RegistryStore& store,
               const registry::KeyLocation& location, bool recursive,
               const std::optional<std::u16string>& valueName) {
    TreePrinter printer(store, context.out);

    if (location.root == registry::RootKey::None) {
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

    registry::ScopedKey key(store);
    Status status = registry::OpenLocation(store, location, key);
    if (status != ERROR_SUCCESS) {
        return context.Failure(Utf16ToUtf8(registry::FormatKeyNameText(location)), status);
    }
    const std::u16string text = registry::FormatKeyNameText(Stored(store, location));
    if (valueName) {
        status = printer.PrintValue(key.Get(), *valueName);
        if (status != ERROR_SUCCESS) {
            return context.Failure(Utf16ToUtf8(text) + ": value " + QuotedName(*valueName), status);
        }
        return kExitSuccess;
    }
    status = printer.PrintKey(key.Get(), text, recursive);
    if (status != ERROR_SUCCESS) {
        return context.Failure(Utf16ToUtf8(printer.FailedKey()), status);
    }
    return kExitSuccess;
}

}  // namespace

int RunQuery(Context& context) {
    const std::optional<registry::KeyLocation> location = context.KeyOperand(true);
    if (!location) {
        return kExitUsage;
    }
    const bool recursive = context.invocation.Has("--recursive");
    const std::string* valueText = context.invocation.Value("--value");
    std::optional<std::u16string> valueName;
    if (valueText != nullptr) {
        if (recursive) {
            return context.Usage("query: --value prints one value, so it takes no --recursive");
        }
        if (location->root == registry::RootKey::None) {
            return context.Usage("query: \"My Device\" holds no values; name a key");
        }
        valueName = Utf8ToUtf16(*valueText);
        if (!valueName) {
            return context.Usage("query: the value name is not UTF-8 text");
        }
    }
    const auto device = context.OpenRegistry(platform::registry::FileAccess::Read);
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    // One state of the registry in one read: a writer meanwhile cannot tear the listing, and no
    // call asks the file again whether it changed (a reader without the change counter would).
    int result = kExitFailure;
    const Status read = store.RunSnapshot([&] {
        result = PrintQuery(context, store, *location, recursive, valueName);
        return ERROR_SUCCESS;
    });
    return read == ERROR_SUCCESS ? result
                                 : context.Failure(context.invocation.operands.at(0), read);
}

}  // namespace zubrel::regtool
