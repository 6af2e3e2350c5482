// Key and value rename, each one batch, and the messages of their outcomes.
#include "registry/rename.h"

#include <vector>

#include "registry/key_copier.h"
#include "registry/root_key.h"
#include "registry/value_data.h"

namespace zubrel::registry {

namespace {

using platform::ERROR_FILE_EXISTS;
using platform::ERROR_SUCCESS;

// A rename's batch notes here which step ended it; none noted after the batch means the batch
// could not start, or the commit failed.
template <typename Outcome>
struct Step {
    // Set by the first step that fails: the batch bodies below return right after it, so no later
    // step can replace it.
    std::optional<Outcome> outcome;

    // Records `outcome` for a failed `status` and passes the status on, ending the batch.
    Status Fail(Outcome failed, Status status) {
        // A success leaves `outcome` alone, so a step can wrap its call in Fail whatever the
        // result and test the status it gets back.
        if (status != ERROR_SUCCESS) {
            outcome = failed;
        }
        return status;
    }
};

}  // namespace

// Judges the location by its text alone, without reading the registry. A None root, or a subpath
// with no key name in it, leaves no key to edit; nullopt means there is no objection.
std::optional<KeyRenameOutcome> KeyEditRefusal(const KeyLocation& key) {
    const std::vector<std::u16string_view> components = SplitComponents(key.subpath);
    if (key.root == RootKey::None || components.empty()) {
        return KeyRenameOutcome::NotRenamable;
    }
    // Only the key's own name is measured, not its ancestors': for "\Software\Apps" that is
    // "Apps", 4 units.
    if (components.back().size() > kRenameNameMax) {
        return KeyRenameOutcome::OldNameTooLong;
    }
    return std::nullopt;
}

// Renames by copying: inside one batch it creates the new key beside the old one with the same
// class, copies the contents and deletes the old key. The checks before the batch return without
// touching the registry, and their order decides which outcome is reported when several apply.
KeyRenameResult RenameKey(const RegistryStore& store, const KeyLocation& parent,
                          std::u16string_view oldName, std::optional<std::u16string_view> newName) {
    KeyRenameResult result;
    result.oldName = oldName;
    // No name at all is a cancel; an empty name is a different case, reported as EmptyName below.
    if (!newName) {
        result.outcome = KeyRenameOutcome::Cancelled;
        return result;
    }
    if (parent.root == RootKey::None) {
        result.outcome = KeyRenameOutcome::NotRenamable;
        return result;
    }
    if (oldName.size() > kRenameNameMax) {
        result.outcome = KeyRenameOutcome::OldNameTooLong;
        return result;
    }
    // No key has such a name; opening it would open the parent itself, or a key deeper down.
    if (oldName.empty() || oldName.find(u'\\') != std::u16string_view::npos) {
        result.outcome = KeyRenameOutcome::OldKeyNotOpened;
        result.status = platform::ERROR_FILE_NOT_FOUND;
        return result;
    }
    // Keys are stricter than values here: RenameValue lets an empty new name through.
    if (newName->empty()) {
        result.outcome = KeyRenameOutcome::EmptyName;
        return result;
    }
    if (newName->size() > kRenameNameMax) {
        result.outcome = KeyRenameOutcome::NewNameTooLong;
        return result;
    }
    // In a subpath the backslash separates keys, so "a\b" would read back as two components, not
    // one name.
    if (newName->find(u'\\') != std::u16string_view::npos) {
        result.outcome = KeyRenameOutcome::NameHasBackslash;
        return result;
    }

    // Declared outside the batch body, so what a step noted can still be read once RunBatch has
    // returned.
    Step<KeyRenameOutcome> step;
    const Status status = store.RunBatch([&]() -> Status {
        ScopedKey opened(store);
        Status status =
            step.Fail(KeyRenameOutcome::ParentNotOpened, OpenLocation(store, parent, opened));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        ScopedKey old(store);
        status = step.Fail(KeyRenameOutcome::OldKeyNotOpened,
                           store.OpenKey(opened.Get(), oldName, old.Out()));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The class whole, as the copier carries its subkeys' classes.
        std::vector<char16_t> keyClass(platform::registry::kEngineMaxClassUnits + 1);
        // Goes in as the buffer's capacity, terminator included, and comes out as the length that
        // the view passed to CreateKey uses.
        std::uint32_t classUnits = static_cast<std::uint32_t>(keyClass.size());
        status = step.Fail(KeyRenameOutcome::NotCopied,
                           store.QueryKeyInfo(old.Get(), nullptr, keyClass.data(), &classUnits));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        ScopedKey created(store);
        std::uint32_t disposition = 0;
        status = step.Fail(KeyRenameOutcome::NotCreated,
                           store.CreateKey(opened.Get(), *newName,
                                           std::u16string_view(keyClass.data(), classUnits),
                                           created.Out(), &disposition));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The name matched an existing key (letter case is not looked at): nothing was changed.
        if (disposition != platform::registry::REG_CREATED_NEW_KEY) {
            // CreateKey succeeds on an existing key, so the failure has to be made here. Going on
            // would mix the copy into that key and then delete the old one. When the new name
            // equals the old, the key found is the old key itself, and the delete would remove it.
            return step.Fail(KeyRenameOutcome::AlreadyExists, ERROR_FILE_EXISTS);
        }
        status = step.Fail(KeyRenameOutcome::NotCopied,
                           KeyCopier(store).CopyContents(old.Get(), created.Get()));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // Both keys are closed before the delete, leaving only the parent open. Left to their
        // destructors, they would close after the old key was gone.
        old.Reset();
        created.Reset();
        return step.Fail(KeyRenameOutcome::OldKeyNotDeleted,
                         store.DeleteKey(opened.Get(), oldName));
    });
    result.status = status;
    if (status == ERROR_SUCCESS) {
        result.outcome = KeyRenameOutcome::Renamed;
        // A parent at "\Software" and the name "Tools" give "\Software\Tools"; a parent that is a
        // root has an empty subpath and gives "\Tools".
        result.renamed = {parent.root, parent.subpath + u'\\' + std::u16string(*newName)};
    } else {
        result.outcome = step.outcome.value_or(KeyRenameOutcome::NotSaved);
    }
    return result;
}

// Length is the only ground for refusing a value: an empty name or one with a backslash passes.
std::optional<ValueRenameOutcome> ValueEditRefusal(std::u16string_view name) {
    if (name.size() > kRenameNameMax) {
        return ValueRenameOutcome::OldNameTooLong;
    }
    return std::nullopt;
}

// Moves a value within its key: reads it under the old name, writes it under the new one and
// deletes the old, all in one batch. A failed step returns its status, which ends the batch with
// nothing landed.
ValueRenameResult RenameValue(const RegistryStore& store, const KeyLocation& key,
                              std::u16string_view oldName,
                              std::optional<std::u16string_view> newName) {
    ValueRenameResult result;
    result.oldName = oldName;
    if (!newName) {
        result.outcome = ValueRenameOutcome::Cancelled;
        return result;
    }
    if (const auto refusal = ValueEditRefusal(oldName)) {
        result.outcome = *refusal;
        return result;
    }
    if (newName->size() > kRenameNameMax) {
        result.outcome = ValueRenameOutcome::NewNameTooLong;
        return result;
    }

    Step<ValueRenameOutcome> step;
    const Status status = store.RunBatch([&]() -> Status {
        ScopedKey opened(store);
        Status status =
            step.Fail(ValueRenameOutcome::KeyNotOpened, OpenLocation(store, key, opened));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // Only a value found counts as existing; a name the registry cannot take fails below.
        if (store.QueryValue(opened.Get(), *newName) == ERROR_SUCCESS) {
            // An unchanged name ends here too when the value exists; otherwise the value would be
            // written over itself and then deleted.
            return step.Fail(ValueRenameOutcome::AlreadyExists, ERROR_FILE_EXISTS);
        }
        // The data whole, whatever its size: the batch moves the value, not the part of it an
        // editor shows.
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        status = step.Fail(ValueRenameOutcome::NotRead,
                           QueryWholeValue(store, opened.Get(), oldName, &type, data));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The type read with the data is written back with it, so the value keeps its kind.
        status = step.Fail(ValueRenameOutcome::NotWritten,
                           store.SetValue(opened.Get(), *newName, type, data.data(),
                                          static_cast<std::uint32_t>(data.size())));
        if (status != ERROR_SUCCESS) {
            return status;
        }
        return step.Fail(ValueRenameOutcome::OldValueNotDeleted,
                         store.DeleteValue(opened.Get(), oldName));
    });
    result.status = status;
    if (status == ERROR_SUCCESS) {
        result.outcome = ValueRenameOutcome::Renamed;
    } else {
        // A batch that cannot start or commit has written nothing under the new name.
        result.outcome = step.outcome.value_or(ValueRenameOutcome::NotWritten);
    }
    return result;
}

// The table decides which outcomes have a message: one without a row gives nullopt, and
// MessageBoxOf then gives no box.
std::optional<RenameMessage> MessageOf(KeyRenameOutcome outcome) {
    for (const KeyRenameMessageRow& row : kKeyRenameMessages) {
        if (row.outcome == outcome) {
            return row.message;
        }
    }
    return std::nullopt;
}

std::optional<RenameMessage> MessageOf(ValueRenameOutcome outcome) {
    for (const ValueRenameMessageRow& row : kValueRenameMessages) {
        if (row.outcome == outcome) {
            return row.message;
        }
    }
    return std::nullopt;
}

namespace {

// Serves both result types, using just their outcome, old name and status; the type of the outcome
// picks the MessageOf overload and so the table. The caption is taken as it stands, and only the
// text has its marks filled.
template <typename Result>
std::optional<RenameMessageBox> BoxOf(const Result& result) {
    const std::optional<RenameMessage> message = MessageOf(result.outcome);
    if (!message) {
        return std::nullopt;
    }
    return RenameMessageBox{std::u16string(message->caption),
                            FillRenameMessage(message->text, result.oldName, result.status)};
}

}  // namespace

std::optional<RenameMessageBox> MessageBoxOf(const KeyRenameResult& result) {
    return BoxOf(result);
}

std::optional<RenameMessageBox> MessageBoxOf(const ValueRenameResult& result) {
    return BoxOf(result);
}

// Puts the old name in place of "%s" and the status description in place of "%r", in one pass.
// What is put in is not scanned again, so a key named "%r" appears as it is. Any other percent
// sign is copied: "100%" stays whole, and "%%s" gives a percent sign and then the name.
std::u16string FillRenameMessage(std::u16string_view text, std::u16string_view oldName,
                                 Status status) {
    std::u16string filled;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() &&
            (text[i + 1] == u's' || text[i + 1] == u'r')) {
            // The increment moves onto the mark's letter and the loop's own moves past it, so
            // neither character is copied.
            if (text[++i] == u's') {
                filled += oldName;
            } else {
                // The descriptions are plain ASCII.
                for (const char* c = platform::StatusText(status); *c != '\0'; ++c) {
                    // Going through unsigned char avoids sign extension where char is signed: a
                    // byte 0xE9 would become 0x00E9, not 0xFFE9.
                    filled += static_cast<char16_t>(static_cast<unsigned char>(*c));
                }
            }
        } else {
            filled += text[i];
        }
    }
    return filled;
}

}  // namespace zubrel::registry
