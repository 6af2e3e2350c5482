// Key and value rename, as in-place label editing applies them: every decision of the editing
// handlers that is not a widget, and the message each refusal shows.
//
// The registry has no rename. A key rename creates the new key, copies the old one's contents
// into it and deletes the old key; a value rename writes the value under the new name and
// deletes the old one. Each runs as one batch, so that after a crash at any instant the
// registry holds the old item or the new one, complete, and a failure leaves nothing behind.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "registry/key_location.h"
#include "registry/limits.h"
#include "registry/registry_store.h"

namespace zubrel::registry {

// Longest name a rename accepts, old or new: a longer key label cannot be read back from the
// tree, and the remembered old name of an edit holds no more.
inline constexpr std::size_t kRenameNameMax = kKeyLabelCapacity - 1;

enum class KeyRenameOutcome {
    Renamed,           // accept the new label
    Cancelled,         // the edit gave no text
    NotRenamable,      // "My Device" or a root key
    OldNameTooLong,    // the old name is longer than kRenameNameMax
    NewNameTooLong,    // the new name is longer than kRenameNameMax
    EmptyName,         // "" would name the parent itself
    NameHasBackslash,  // a backslash would name a path of nested keys
    ParentNotOpened,   // the parent key cannot be opened
    OldKeyNotOpened,   // the old key cannot be opened
    AlreadyExists,     // a key of the new name exists, the old key itself included
    NotCreated,        // creating the key of the new name failed outright
    NotCopied,         // the key's class, or some value or subkey, cannot be copied
    OldKeyNotDeleted,  // the old key cannot be deleted
    NotSaved,          // the registry refused the change as a whole (read-only, locked, full)
};

enum class ValueRenameOutcome {
    Renamed,
    Cancelled,  // no row was being edited, or the edit gave no text
    OldNameTooLong,
    NewNameTooLong,
    KeyNotOpened,        // the selected key cannot be opened
    AlreadyExists,       // a value of the new name exists, the old value itself included
    NotRead,             // the old value cannot be read (gone)
    NotWritten,          // the value cannot be written under the new name
    OldValueNotDeleted,  // the old value cannot be deleted
};

struct KeyRenameResult {
    KeyRenameOutcome outcome = KeyRenameOutcome::Cancelled;
    Status status = platform::ERROR_SUCCESS;  // of the failure; ERROR_SUCCESS when none
    std::u16string oldName;
    KeyLocation renamed;  // after Renamed: the key under its new name
};

struct ValueRenameResult {
    ValueRenameOutcome outcome = ValueRenameOutcome::Cancelled;
    Status status = platform::ERROR_SUCCESS;
    std::u16string oldName;
};

// Whether editing the label of the key at `key` may begin: nullopt when it may, else
// NotRenamable or OldNameTooLong.
std::optional<KeyRenameOutcome> KeyEditRefusal(const KeyLocation& key);

// Renames the key `oldName` (the label remembered when the edit began) under the key at
// `parent` to `newName` (nullopt: the edit was cancelled). `parent` is the location of the
// edited node's parent: "My Device" there means the node is a root. On any outcome but Renamed
// the registry is as it was.
KeyRenameResult RenameKey(const RegistryStore& store, const KeyLocation& parent,
                          std::u16string_view oldName, std::optional<std::u16string_view> newName);

// Whether editing the name of the value `name` may begin: nullopt, or OldNameTooLong.
std::optional<ValueRenameOutcome> ValueEditRefusal(std::u16string_view name);

// Renames the value `oldName` of the key at `key` to `newName` (nullopt: no row was being
// edited or the edit was cancelled). On any outcome but Renamed the registry is as it was.
ValueRenameResult RenameValue(const RegistryStore& store, const KeyLocation& key,
                              std::u16string_view oldName,
                              std::optional<std::u16string_view> newName);

// The message boxes of the outcomes: an OK button and the stop icon. In a text "%s" stands
// for the old name and "%r" for the reason of the failure. Outcomes not listed show nothing.
struct RenameMessage {
    std::u16string_view caption;
    std::u16string_view text;
};

inline constexpr std::u16string_view kKeyRenameCaption = u"Error Renaming Key";
inline constexpr std::u16string_view kValueRenameCaption = u"Error Renaming Value";

struct KeyRenameMessageRow {
    KeyRenameOutcome outcome;
    RenameMessage message;
};

struct ValueRenameMessageRow {
    ValueRenameOutcome outcome;
    RenameMessage message;
};

inline constexpr std::array<KeyRenameMessageRow, 10> kKeyRenameMessages{{
    {KeyRenameOutcome::AlreadyExists,
     {kKeyRenameCaption,
      u"Cannot rename %s:  The specified key name already exists. Type another name and try "
      u"again."}},
    {KeyRenameOutcome::NotCopied,
     {kKeyRenameCaption, u"Cannot rename %s:  Impossible to copy some value or subkey."}},
    {KeyRenameOutcome::OldKeyNotDeleted, {kKeyRenameCaption, u"Cannot delete old key."}},
    {KeyRenameOutcome::OldNameTooLong,
     {kKeyRenameCaption,
      u"Cannot rename %s:  A key name longer than 255 characters cannot be renamed."}},
    {KeyRenameOutcome::NewNameTooLong,
     {kKeyRenameCaption,
      u"Cannot rename %s:  The new name is longer than 255 characters. Type a shorter name and "
      u"try again."}},
    {KeyRenameOutcome::EmptyName,
     {kKeyRenameCaption,
      u"Cannot rename %s:  A key name cannot be empty. Type a name and try "
      u"again."}},
    {KeyRenameOutcome::NameHasBackslash,
     {kKeyRenameCaption,
      u"Cannot rename %s:  A key name cannot contain a backslash. Type another name and try "
      u"again."}},
    {KeyRenameOutcome::OldKeyNotOpened,
     {kKeyRenameCaption, u"Cannot rename %s:  The key cannot be opened (%r)."}},
    {KeyRenameOutcome::NotCreated,
     {kKeyRenameCaption, u"Cannot rename %s:  The key of the new name cannot be created (%r)."}},
    {KeyRenameOutcome::NotSaved,
     {kKeyRenameCaption,
      u"Cannot rename %s:  The registry cannot be changed (%r). Nothing was renamed."}},
}};

inline constexpr std::array<ValueRenameMessageRow, 3> kValueRenameMessages{{
    {ValueRenameOutcome::AlreadyExists,
     {kValueRenameCaption,
      u"Cannot rename %s:  The specified value name already exists. Type another name and try "
      u"again."}},
    {ValueRenameOutcome::OldNameTooLong,
     {kValueRenameCaption,
      u"Cannot rename %s:  A value name longer than 255 characters cannot be renamed."}},
    {ValueRenameOutcome::NewNameTooLong,
     {kValueRenameCaption,
      u"Cannot rename %s:  The new name is longer than 255 characters. Type a shorter name and "
      u"try again."}},
}};

std::optional<RenameMessage> MessageOf(KeyRenameOutcome outcome);
std::optional<RenameMessage> MessageOf(ValueRenameOutcome outcome);

// A message box ready to show: the caption, and the text with the old name and the reason in.
struct RenameMessageBox {
    std::u16string caption;
    std::u16string text;

    bool operator==(const RenameMessageBox&) const = default;
};

// nullopt when the outcome shows no message.
std::optional<RenameMessageBox> MessageBoxOf(const KeyRenameResult& result);
std::optional<RenameMessageBox> MessageBoxOf(const ValueRenameResult& result);

// `text` with "%s" replaced by `oldName` and "%r" by the description of `status`; what is put
// in is not looked at again.
std::u16string FillRenameMessage(std::u16string_view text, std::u16string_view oldName,
                                 Status status);

}  // namespace zubrel::registry
