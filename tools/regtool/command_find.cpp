// regtool find: every match Find Next would give from a start position, one line each, to the
// end of the registry. Exits as grep does.
#include <optional>
#include <ostream>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "key_argument.h"
#include "output_lines.h"
#include "platform/registry/case_fold.h"
#include "registry/registry_store.h"
#include "registry/value_type.h"
#include "search/find_engine.h"
#include "stored_spelling.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;
using search::EarlyEnd;
using search::SearchPosition;

std::string KeyText(const registry::KeyLocation& key) {
    return Utf16ToUtf8(registry::FormatKeyNameText(key));
}

// The start of the search as the editor would have it selected: --from names the key (and
// --value one of its values) in any letter case, and the engine compares the stored spelling.
// Nothing, after a message, when the key or value is not there.
std::optional<SearchPosition> StartPosition(const Context& context,
                                            const registry::RegistryStore& store,
                                            const registry::KeyLocation& from,
                                            const std::optional<std::u16string>& valueName) {
    // Grows by a backslash and a name for each component opened, so a subpath starts with a
    // backslash: "hklm\software", stored as "Software", ends as "\Software".
    registry::KeyLocation stored{from.root, u""};
    registry::ScopedKey key(store, registry::RootHandle(from.root));
    for (const std::u16string_view component : registry::SplitComponents(from.subpath)) {
        // The lambda reads `key` by reference, so each round lists the subkeys of the parent
        // reached so far. Whether the component exists is decided by OpenKey below.
        const std::u16string name =
            StoredSpelling(component, [&](auto index, auto buffer, auto units) {
                return store.EnumSubkey(key.Get(), index, buffer, units);
            });
        // The parent has to stay open while its child is opened, hence a second handle that
        // replaces `key` only after success.
        registry::ScopedKey child(store);
        const Status status = store.OpenKey(key.Get(), name, child.Out());
        if (status != ERROR_SUCCESS) {
            context.Failure(KeyText(from), status);
            return std::nullopt;
        }
        stored.subpath += u'\\';
        stored.subpath += name;
        key = std::move(child);
    }
    if (!valueName) {
        return SearchPosition::AtKey(stored);
    }
    // Asks only whether the value is there, so that a missing one is reported with its status
    // before its spelling is looked up.
    const Status status = store.QueryValue(key.Get(), *valueName);
    if (status != ERROR_SUCCESS) {
        context.Failure(KeyText(stored) + ": value " + QuotedName(*valueName), status);
        return std::nullopt;
    }
    return SearchPosition::AtValue(
        stored, StoredSpelling(*valueName, [&](auto index, auto buffer, auto units) {
            return store.EnumValue(key.Get(), index, buffer, units);
        }));
}

// Says on stderr, once per key and list, what the search could not read.
class EarlyEndReporter {
  public:
    // Keeps a reference, so the context must outlive the reporter.
    explicit EarlyEndReporter(const Context& context) : m_context(context) {}

    // The set's emplace tells whether this root, subpath and kind are new. Index and status are
    // not part of the entry: a second stop in the same list stays silent, while a key can still be
    // reported once for its values and once for its subkeys.
    void operator()(const EarlyEnd& end) {
        if (!m_reported.emplace(end.key.root, end.key.subpath, end.kind).second) {
            return;
        }
        const std::string key = KeyText(end.key);
        if (end.kind == EarlyEnd::Kind::Open) {
            m_context.Failure(key + ": cannot be opened (" + platform::StatusText(end.status) +
                              "): its values and subkeys are not searched");
            return;
        }
        // Open has returned above, so whatever is not Values is worded as a subkey list. A stop at
        // index 2 of the values reads "value number 3 cannot be read (...): it and the values
        // after it are not searched".
        const bool values = end.kind == EarlyEnd::Kind::Values;
        const std::string items = values ? "value" : "subkey";
        m_context.Failure(key + ": " + Unreadable(end) + ": it and the " + items +
                          "s after it are not searched" + (values ? "" : ", with their subtrees"));
    }

  private:
    // The index counts from zero and the message from one.
    static std::string Unreadable(const EarlyEnd& end) {
        return std::string(end.kind == EarlyEnd::Kind::Values ? "value" : "subkey") + " number " +
               std::to_string(end.index + 1) + " cannot be read (" +
               platform::StatusText(end.status) + ")";
    }

    const Context& m_context;
    std::set<std::tuple<registry::RootKey, std::u16string, EarlyEnd::Kind>> m_reported;
};

}  // namespace

// Failures after the option checks return kExitTrouble instead of the result of context.Failure,
// so a caller can tell a search that failed from one that found nothing (kExitNoMatch).
int RunFind(Context& context) {
    const Invocation& invocation = context.invocation;
    const std::optional<std::u16string> text = Utf8ToUtf16(invocation.operands.at(0));
    if (!text) {
        return context.Usage("find: the text is not UTF-8");
    }
    // With none of the three given, all three lists are searched; giving one narrows the search to
    // those named. "--keys" alone yields true, false, false for the first three options below.
    const bool anyList =
        invocation.Has("--keys") || invocation.Has("--values") || invocation.Has("--data");
    // Filled by position: keys, values, data, whole, text, ignore-case. Two flags swapped here
    // would still compile.
    search::SearchOptions options{!anyList || invocation.Has("--keys"),
                                  !anyList || invocation.Has("--values"),
                                  !anyList || invocation.Has("--data"),
                                  invocation.Has("--whole"),
                                  *text,
                                  invocation.Has("--ignore-case")};

    registry::KeyLocation from;
    if (const std::string* fromText = invocation.Value("--from")) {
        const std::optional<registry::KeyLocation> parsed = ParseKeyArgument(*fromText);
        if (!parsed) {
            return context.Usage("find: --from '" + *fromText +
                                 "' names no root key (HKCR, HKCU, HKLM, HKU)");
        }
        from = *parsed;
    }
    std::optional<std::u16string> valueName;
    if (const std::string* valueText = invocation.Value("--value")) {
        if (!invocation.Has("--from")) {
            return context.Usage("find: --value needs --from, the key that holds the value");
        }
        if (from.root == registry::RootKey::None) {
            return context.Usage("find: \"My Device\" holds no values; name a key with --from");
        }
        // An empty valueName means that no --value was given, and a failed conversion leaves it
        // empty too. Without the check below, the search would quietly start at the key.
        valueName = Utf8ToUtf16(*valueText);
        if (!valueName) {
            return context.Usage("find: the value name is not UTF-8 text");
        }
    }

    const auto device = context.OpenRegistry(platform::registry::FileAccess::Read);
    if (!device) {
        return kExitTrouble;
    }
    const registry::RegistryStore store(*device);
    // Stands as it is for RootKey::None, which has no key to open and no stored spelling to look
    // up; a start under a real root is replaced below.
    std::optional<SearchPosition> position = SearchPosition::AtKey(from);
    if (from.root != registry::RootKey::None) {
        position = StartPosition(context, store, from, valueName);
        // StartPosition has already printed why.
        if (!position) {
            return kExitTrouble;
        }
    }

    search::FindEngine engine(store);
    EarlyEndReporter reporter(context);
    // The handler holds `reporter` by reference and is set before the search starts, so that no
    // early end goes unreported.
    engine.SetEarlyEndHandler([&](const EarlyEnd& end) { reporter(end); });
    // Matches are written as they are found, none collected. The visitor returns true each time to
    // go on to the next one.
    const bool matched = engine.FindAll(*position, options, [&](const SearchPosition& match) {
        context.out << KeyLine(registry::FormatKeyNameText(match.Location()));
        // A match on a value adds its quoted name after the key; valueName is read only in that
        // case.
        if (match.IsValue()) {
            context.out << ' ' << QuotedName(*match.valueName);
        }
        context.out << '\n';
        return true;
    });
    // Flushed first so that a late write error shows in the stream's state. It then outranks the
    // search result: even with matches found, the exit is kExitTrouble.
    context.out.flush();
    if (!context.out) {
        context.Failure("cannot write the output");
        return kExitTrouble;
    }
    return matched ? kExitSuccess : kExitNoMatch;
}

}  // namespace zubrel::regtool
