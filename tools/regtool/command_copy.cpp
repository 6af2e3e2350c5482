// regtool copy: a key with its whole subtree copied to a new key, as KeyCopier copies it, in one
// batch.
#include <cstddef>
#include <vector>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "key_argument.h"
#include "platform/registry/case_fold.h"
#include "registry/key_copier.h"
#include "registry/limits.h"
#include "registry/registry_store.h"
#include "registry/value_data.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

using platform::ERROR_SUCCESS;
using platform::Status;

// Whether `inner` is `outer` or lies below it, letter case aside.
bool IsWithin(const registry::KeyLocation& inner, const registry::KeyLocation& outer) {
    if (inner.root != outer.root) {
        return false;
    }
    // Whole names are compared, not the text, so that `A\Bc` does not count as lying below `A\B`.
    const std::vector<std::u16string_view> in = registry::SplitComponents(inner.subpath);
    const std::vector<std::u16string_view> out = registry::SplitComponents(outer.subpath);
    // A path with fewer names than `outer` cannot be below it. This also keeps in[i] within range
    // in the loop.
    if (in.size() < out.size()) {
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!platform::registry::NamesEqualFolded(in[i], out[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Operands are checked before the device file is opened, so a usage error leaves it untouched. The
// rest runs in one batch: open the source and read its class, create the new key with that class,
// then let KeyCopier fill it.
int RunCopy(Context& context) {
    const std::optional<registry::KeyLocation> source = context.KeyOperand(false);
    if (!source) {
        return kExitUsage;
    }
    const std::string& destinationText = context.invocation.operands[1];
    const std::optional<registry::KeyLocation> destination = ParseKeyArgument(destinationText);
    if (!destination) {
        return context.Usage("copy: '" + destinationText +
                             "' names no root key (HKCR, HKCU, HKLM, HKU)");
    }
    if (destination->subpath.empty()) {
        return context.Usage("copy: '" + destinationText +
                             "' is a root key, which always exists; name a new key below one");
    }
    const std::string sourceText = Utf16ToUtf8(registry::FormatKeyNameText(*source));
    const std::string destinationName = Utf16ToUtf8(registry::FormatKeyNameText(*destination));
    // The source would otherwise contain its own copy. Naming the source itself as the destination
    // is refused here too, in whatever letter case.
    if (IsWithin(*destination, *source)) {
        return context.Usage("copy: " + destinationName + " lies inside " + sourceText +
                             "; a key cannot be copied into its own subtree");
    }

    const auto device = context.OpenRegistry(platform::registry::FileAccess::Change);
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    const std::size_t cut = destination->subpath.rfind(u'\\');
    const registry::KeyLocation parent{destination->root, destination->subpath.substr(0, cut)};
    const std::u16string name = destination->subpath.substr(cut + 1);
    // Which step failed, for the message: the source, the new key's parent, the new key, or the
    // copy of what the source holds.
    std::string failed = sourceText;
    // Set only when the new key's name is taken, so that this case gets its own message and is not
    // confused with a status from another step.
    bool exists = false;
    const Status status = store.RunBatch([&]() -> Status {
        registry::ScopedKey from(store);
        Status step = registry::OpenLocation(store, *source, from);
        char16_t keyClass[registry::kClassCapacity];
        // Goes in as the capacity of keyClass and comes back as the length of the class, which
        // CreateKey is given below. The class has to be read first because it is passed along when
        // the key is created.
        std::uint32_t classUnits = registry::kClassCapacity;
        if (step == ERROR_SUCCESS) {
            step = store.QueryKeyInfo(from.Get(), nullptr, keyClass, &classUnits);
        }
        if (step != ERROR_SUCCESS) {
            return step;
        }
        // `failed` is changed ahead of each step, so that a return from any of them leaves the
        // right key named for the message after the batch.
        failed = Utf16ToUtf8(registry::FormatKeyNameText(parent));
        registry::ScopedKey into(store);
        step = registry::OpenLocation(store, parent, into);
        if (step != ERROR_SUCCESS) {
            return step;
        }
        failed = destinationName;
        registry::ScopedKey created(store);
        // CreateKey also succeeds on a key that is already there; only the disposition tells the
        // two apart. Without the check below, the source's contents would be merged into the
        // existing key.
        std::uint32_t disposition = 0;
        step = store.CreateKey(into.Get(), name, std::u16string_view(keyClass, classUnits),
                               created.Out(), &disposition);
        if (step != ERROR_SUCCESS) {
            return step;
        }
        // The name matched a key that is there, in some letter case: nothing was changed.
        if (disposition != platform::registry::REG_CREATED_NEW_KEY) {
            exists = true;
            // An error status, not success, so that the batch counts as failed and the copy below
            // is not reached.
            return platform::ERROR_FILE_EXISTS;
        }
        // A failure from here on may concern reading the source or writing the copy, so the
        // message names both.
        failed = sourceText + " to " + destinationName;
        return registry::KeyCopier(store).CopyContents(from.Get(), created.Get());
    });
    // Tested before `status`, which is an error in this case as well and would give the general
    // message.
    if (exists) {
        return context.Failure(destinationName + ": a key of that name exists already");
    }
    return status == ERROR_SUCCESS ? kExitSuccess : context.Failure(failed, status);
}

}  // namespace zubrel::regtool
