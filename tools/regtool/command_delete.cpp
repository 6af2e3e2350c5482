// regtool delete: removes a key with its whole subtree, or one of its values.
#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "registry/registry_store.h"
#include "registry/value_data.h"
#include "utf8.h"

namespace zubrel::regtool {

// With --value one value is deleted and the key stays; without it the key goes with all that is
// below it.
int RunDelete(Context& context) {
    const std::optional<registry::KeyLocation> location = context.KeyOperand(false);
    if (!location) {
        return kExitUsage;
    }
    const std::string* valueName = context.invocation.Value("--value");
    std::optional<std::u16string> name;
    if (valueName != nullptr) {
        name = Utf8ToUtf16(*valueName);
        // This return matters: were a bad name let through, `name` would be empty below and the
        // whole key would be deleted in place of one value.
        if (!name) {
            return context.Usage("delete: the value name is not UTF-8 text");
        }
    }

    const auto device = context.OpenRegistry(platform::registry::FileAccess::Create);
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    const std::string keyText = Utf16ToUtf8(registry::FormatKeyNameText(*location));
    const platform::registry::KeyHandle root = registry::RootHandle(location->root);
    // Tests whether a name was given, not whether it has any characters: no name here means no
    // --value option.
    if (!name) {
        // A root itself is refused by the device (access denied).
        const platform::Status status = store.DeleteKey(root, location->subpath);
        return status == platform::ERROR_SUCCESS ? kExitSuccess : context.Failure(keyText, status);
    }
    // DeleteKey above takes a root and a path, but DeleteValue needs the key itself open. A key
    // that cannot be opened is reported by its own name, without the value's.
    registry::ScopedKey key(store);
    platform::Status status = registry::OpenLocation(store, *location, key);
    if (status != platform::ERROR_SUCCESS) {
        return context.Failure(keyText, status);
    }
    status = store.DeleteValue(key.Get(), *name);
    if (status != platform::ERROR_SUCCESS) {
        return context.Failure(keyText + ": value \"" + *valueName + "\"", status);
    }
    return kExitSuccess;
}

}  // namespace zubrel::regtool
