// Helpers of the loader tests.
#include "reg_test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/utf8.h"

namespace zubrel::platform::regload::testing_support {

using files::Utf16ToUtf8;
using files::Utf8ToUtf16;
namespace {

// Turns registry operations and live registry subtrees into the same line-based text, so that
// tests can compare them as plain strings. KeyLine and SetLine fix the form of a line; Describe
// feeds them from an operation list, DumpTree from a registry it opens and enumerates. Both name
// the root through RootShortName, and value data passes through HexBytes on its way into a line.
// DumpTree calls itself for each subkey, rebuilding the path from the root every time.
std::string RootShortName(registry::KeyHandle root) {
    switch (root) {
        case registry::kClassesRootHandle:
            return "HKCR";
        case registry::kCurrentUserHandle:
            return "HKCU";
        case registry::kLocalMachineHandle:
            return "HKLM";
        case registry::kUsersHandle:
            return "HKU";
        default:
            return "?";
    }
}

// An empty subpath gives the bare root, with no trailing backslash: "HKLM", against "HKLM\A" for
// subpath "A".
std::string KeyPathText(registry::KeyHandle root, std::u16string_view subpath) {
    std::string path = RootShortName(root);
    if (!subpath.empty()) {
        path += "\\" + Utf16ToUtf8(subpath);
    }
    return path;
}

// High nibble first, two digits a byte: 1F A0 becomes "1fa0". Empty data gives an empty string, so
// a SetLine then ends right after its colon.
std::string HexBytes(const std::vector<std::uint8_t>& data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : data) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

}  // namespace

std::string ReadFixture(std::string_view name) {
    // Binary mode keeps line ends and NUL bytes as they are in the file. A file that cannot be
    // opened gives an empty string, not an error.
    std::ifstream file(std::string(ZUBREL_TEST_DATA_DIR) + "/" + std::string(name),
                       std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string KeyLine(std::string_view path) {
    return "[" + std::string(path) + "]\n";
}

std::string SetLine(std::u16string_view name, std::uint32_t type,
                    const std::vector<std::uint8_t>& data) {
    return "\"" + Utf16ToUtf8(name) + "\"=" + std::to_string(type) + ":" + HexBytes(data) + "\n";
}

std::string Describe(const RegOperationList& operations) {
    std::string text;
    for (const RegOperation& op : operations) {
        switch (op.kind) {
            case RegOperationKind::OpenKey:
            case RegOperationKind::DeleteKey: {
                std::string path = RootShortName(op.Root());
                for (std::size_t i = 0; i < op.NameCount(); ++i) {
                    path += "\\" + Utf16ToUtf8(operations.Name(op, i));
                }
                // The minus has to be joined to the path before KeyLine adds the brackets, to come
                // out inside them.
                text += KeyLine((op.kind == RegOperationKind::DeleteKey ? "-" : "") + path);
                break;
            }
            case RegOperationKind::SetValue: {
                const std::span<const std::uint8_t> data = operations.Data(op);
                text += SetLine(operations.Name(op), op.type,
                                std::vector<std::uint8_t>(data.begin(), data.end()));
                break;
            }
            case RegOperationKind::DeleteValue:
                text += "\"" + Utf16ToUtf8(operations.Name(op)) + "\"=-\n";
                break;
        }
    }
    return text;
}

std::string DumpTree(registry::DeviceRegistry& registry, registry::KeyHandle root,
                     std::u16string_view subpath) {
    registry::KeyHandle key = registry::kNullHandle;
    // A failed open becomes a line of the dump, so a comparison shows it instead of a subtree that
    // merely looks empty.
    if (registry.OpenKey(root, subpath, &key) != ERROR_SUCCESS) {
        return "(cannot open " + KeyPathText(root, subpath) + ")\n";
    }
    std::string text = KeyLine(KeyPathText(root, subpath));
    std::vector<char16_t> name(registry::kEngineMaxNameUnits + 1);
    std::vector<std::uint8_t> data(registry::kEngineMaxDataBytes);
    for (std::uint32_t index = 0;; ++index) {
        // The sizes go in as capacity and come back as length, so they are set again on each turn;
        // otherwise a short name would leave too little room for a longer one after it.
        std::uint32_t nameUnits = static_cast<std::uint32_t>(name.size());
        std::uint32_t type = 0;
        std::uint32_t dataBytes = static_cast<std::uint32_t>(data.size());
        if (registry.EnumValue(key, index, name.data(), &nameUnits, &type, data.data(),
                               &dataBytes) != ERROR_SUCCESS) {
            break;
        }
        text += SetLine(std::u16string_view(name.data(), nameUnits), type,
                        std::vector<std::uint8_t>(data.begin(), data.begin() + dataBytes));
    }
    std::vector<std::u16string> subkeys;
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t nameUnits = static_cast<std::uint32_t>(name.size());
        if (registry.EnumKey(key, index, name.data(), &nameUnits, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        subkeys.emplace_back(name.data(), nameUnits);
    }
    // The subkey names are collected and the key closed before the recursion, so only one key is
    // open at a time, however deep the tree.
    registry.CloseKey(key);
    for (const std::u16string& subkey : subkeys) {
        // At the root the child's name stands alone, which avoids a leading backslash.
        text += DumpTree(registry, root,
                         subpath.empty() ? subkey : std::u16string(subpath) + u"\\" + subkey);
    }
    return text;
}

}  // namespace zubrel::platform::regload::testing_support
