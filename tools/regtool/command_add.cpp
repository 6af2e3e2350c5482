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

    const auto device = context.OpenRegistry(platform::registry::FileAccess::Create);
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    const std::string keyText =
        Utf16ToUtf8(platform::registry::ShortenedPath(registry::FormatKeyNameText(*location)));
    const platform::registry::KeyHandle root = registry::RootHandle(location->root);
    // One command is one batch: a value that cannot be stored leaves no key made for it.
    std::string failedItem = keyText;
    const platform::Status status = store.RunBatch([&] {
        registry::ScopedKey key(store);
        // The device creates every missing key along a path of several names.
        platform::Status step = location->subpath.empty()
                                    ? registry::OpenLocation(store, *location, key)
                                    : store.CreateKey(root, location->subpath, u"", key.Out());
        if (step == platform::ERROR_SUCCESS && name) {
            failedItem = keyText + ": value \"" + *valueName + "\"";
            step = store.SetValue(key.Get(), *name, type, data.bytes.data(),
                                  static_cast<std::uint32_t>(data.bytes.size()));
        }
        return step;
    });
    if (status == platform::ERROR_INVALID_PARAMETER) {
        // Say which limit the key or value is beyond rather than just "invalid parameter".
        std::string limit = platform::registry::KeyLimitText(location->subpath);
        if (limit.empty() && name) {
            limit = platform::registry::ValueLimitText(*name, data.bytes.size());
        }
        if (!limit.empty()) {
            return context.Failure(failedItem + ": " + limit);
        }
    }
    if (status != platform::ERROR_SUCCESS) {
        return context.Failure(failedItem, status);
    }
    return kExitSuccess;
}

}  // namespace zubrel::regtool
