// regtool rename: a key, or with --value one of its values, renamed as the editor's label edit
// renames it: the same refusals, the same messages, one batch.
#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "registry/registry_store.h"
#include "registry/rename.h"
#include "registry/value_data.h"
#include "stored_spelling.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

// The editor's message box as one line of stderr; the status of any other failure.
template <typename Result>
int Report(const Context& context, const Result& result, const std::string& subject) {
    if (const std::optional<registry::RenameMessageBox> box = registry::MessageBoxOf(result)) {
        return context.Failure(Utf16ToUtf8(box->text));
    }
    return context.Failure(subject, result.status);
}

}  // namespace

int RunRename(Context& context) {
    const Invocation& invocation = context.invocation;
    const std::optional<registry::KeyLocation> location = context.KeyOperand(false);
    if (!location) {
        return kExitUsage;
    }
    const std::optional<std::u16string> newName = Utf8ToUtf16(invocation.operands[1]);
    if (!newName) {
        return context.Usage("rename: the new name is not UTF-8 text");
    }
    const std::string* valueText = invocation.Value("--value");
    std::optional<std::u16string> oldValue;
    if (valueText != nullptr) {
        oldValue = Utf8ToUtf16(*valueText);
        if (!oldValue) {
            return context.Usage("rename: the value name is not UTF-8 text");
        }
    }

    const auto device = context.OpenRegistry(platform::registry::FileAccess::Change);
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    const std::string keyText = Utf16ToUtf8(registry::FormatKeyNameText(*location));
    if (oldValue) {
        // The old name as the list shows it, for the messages that name it.
        registry::ScopedKey key(store);
        if (registry::OpenLocation(store, *location, key) == platform::ERROR_SUCCESS) {
            oldValue = StoredSpelling(*oldValue, [&](auto index, auto buffer, auto units) {
                return store.EnumValue(key.Get(), index, buffer, units);
            });
        }
        const registry::ValueRenameResult result =
            registry::RenameValue(store, *location, *oldValue, *newName);
        return result.outcome == registry::ValueRenameOutcome::Renamed
                   ? kExitSuccess
                   : Report(context, result, keyText + ": value \"" + *valueText + "\"");
    }

    if (registry::KeyEditRefusal(*location) == registry::KeyRenameOutcome::NotRenamable) {
        return context.Failure(keyText + ": a root key cannot be renamed");
    }
    // The parent's location and the key's own name, as the tree's node and label give them.
    const std::size_t cut = location->subpath.rfind(u'\\');
    const registry::KeyLocation parent{location->root, location->subpath.substr(0, cut)};
    // The old name as the tree's label shows it, for the messages that name it.
    std::u16string oldName = location->subpath.substr(cut + 1);
    registry::ScopedKey parentKey(store);
    if (registry::OpenLocation(store, parent, parentKey) == platform::ERROR_SUCCESS) {
        oldName = StoredSpelling(oldName, [&](auto index, auto buffer, auto units) {
            return store.EnumSubkey(parentKey.Get(), index, buffer, units);
        });
    }
    parentKey.Reset();
    const registry::KeyRenameResult result = registry::RenameKey(store, parent, oldName, *newName);
    return result.outcome == registry::KeyRenameOutcome::Renamed ? kExitSuccess
                                                                 : Report(context, result, keyText);
}

}  // namespace zubrel::regtool
