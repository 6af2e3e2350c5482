// regtool add: creates a key with the keys on the way to it, or sets one of its values.
#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "registry/registry_store.h"
#include "registry/value_data.h"
#include "registry/value_type.h"
#include "utf8.h"
#include "value_argument.h"

namespace zubrel::regtool {

int RunAdd(Context& context) {
    const Invocation& invocation = context.invocation;
    const std::optional<registry::KeyLocation> location = context.KeyOperand(false);
    if (!location) {
        return kExitUsage;
    }
    const std::string* valueName = invocation.Value("--value");
    if (valueName == nullptr && (invocation.Has("--type") || invocation.Has("--data"))) {
        return context.Usage("add: --type and --data need --value NAME");
    }
    std::optional<std::u16string> name;
    std::uint32_t type = registry::REG_SZ;
    ParsedData data;
    if (valueName != nullptr) {
        name = Utf8ToUtf16(*valueName);
        if (!name) {
            return context.Usage("add: the value name is not UTF-8 text");
        }
        if (const std::string* typeText = invocation.Value("--type")) {
            const std::optional<std::uint32_t> parsedType = ParseTypeArgument(*typeText);
            if (!parsedType) {
                return context.Usage("add: unknown type '" + *typeText +
                                     "' (REG_SZ, REG_DWORD, ... or a number)");
            }
            type = *parsedType;
        }
        data = ParseDataArguments(type, invocation.Values("--data"));
        if (!data.error.empty()) {
            return context.Usage("add: " + data.error);
        }
    }

    const auto device = context.OpenRegistry();
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    const std::string keyText = Utf16ToUtf8(registry::FormatKeyNameText(*location));
    registry::ScopedKey key(store);
    // The device creates every missing key along a path of several names.
    platform::Status status = location->subpath.empty()
                                  ? registry::OpenLocation(store, *location, key)
                                  : store.CreateKey(registry::RootHandle(location->root),
                                                    location->subpath, u"", key.Out());
    if (status != platform::ERROR_SUCCESS) {
        return context.Failure(keyText, status);
    }
    if (name) {
        status = store.SetValue(key.Get(), *name, type, data.bytes.data(),
                                static_cast<std::uint32_t>(data.bytes.size()));
        if (status != platform::ERROR_SUCCESS) {
            return context.Failure(keyText + ": value \"" + *valueName + "\"", status);
        }
    }
    return kExitSuccess;
}

}  // namespace zubrel::regtool
