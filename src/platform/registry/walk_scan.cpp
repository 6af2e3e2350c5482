// The pass over a registry file's rows for a walk, and what it checks on the way.
#include "platform/registry/walk_scan.h"

#include <algorithm>
#include <utility>

#include "platform/registry/case_fold.h"
#include "platform/registry/device_registry.h"
#include "platform/registry/sqlite_status.h"
#include "platform/registry/stored_rows.h"

namespace zubrel::platform::registry {
namespace {

// Keys whose parent is not on the path, each looked up in the file: beyond so many the pass
// would cost more than the walk it spares.
constexpr std::size_t kOutOfOrderKeys = 4096;
// The row id past every key, where the value scan stands once it has ended.
constexpr std::int64_t kPastLastKey = INT64_MAX;
// The value scan's function, defined on the connection for as long as the scan is prepared.
constexpr const char* kTakeValueRow = "zubrel_walk_value";

bool HasEqualNames(std::vector<std::uint64_t>& names) {
    // Most keys hold a few: each against each costs less than sorting them.
    constexpr std::size_t kFew = 12;
    if (names.size() <= kFew) {
        for (std::size_t i = 1; i < names.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (names[i] == names[j]) {
                    return true;
                }
            }
        }
        return false;
    }
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

}  // namespace

struct WalkScan::Pass {
    const WalkTests& tests;
    std::size_t limit;
    WalkMarks& marks;
    std::int64_t keysRead = 0;  // rows of the key scan read so far
    std::int64_t lastKey = 0;   // the id of the last of them
    bool keysEnded = false;
    std::size_t outOfOrder = 0;
    Status status = ERROR_SUCCESS;  // the first failure met inside the value scan's step
};

Status WalkScan::Prepare() {
    // Only the engine's own statements may call it, never one a file's schema holds.
    const int defined =
        sqlite3_create_function_v2(m_db, kTakeValueRow, 5, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                   &WalkScan::TakeValueRow, nullptr, nullptr, nullptr);
    if (defined != SQLITE_OK) {
        return Fail(defined);
    }
    const std::pair<SqliteStatement*, const char*> statements[] = {
        {&m_keys, "SELECT id, parent, name, class FROM keys ORDER BY id"},
        {&m_values,
         "SELECT key FROM vals WHERE zubrel_walk_value(key, seq, name, type, data)"
         " ORDER BY key, seq"},
        {&m_children, "SELECT name FROM keys WHERE parent = ?1"},
    };
    for (const auto& [statement, sql] : statements) {
        const int rc = statement->Prepare(m_db, sql);
        if (rc != SQLITE_OK) {
            return Fail(rc);
        }
    }
    return ERROR_SUCCESS;
}

void WalkScan::Finalize() {
    m_keys.Finalize();
    m_values.Finalize();
    m_children.Finalize();
    sqlite3_create_function_v2(m_db, kTakeValueRow, 5, SQLITE_UTF8, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
}

Status WalkScan::Fail(int resultCode) {
    return FailureStatus(m_db, resultCode);
}

Status WalkScan::Run(const WalkTests& tests, std::size_t limit, WalkMarks* marks) {
    marks->Clear();
    Pass pass{tests, limit, *marks};
    const Status status = Scan(pass);
    for (Entry& root : m_roots) {
        root.childNames.clear();
    }
    if (status != ERROR_SUCCESS) {
        marks->Clear();
        return status;
    }
    marks->Finish();
    return ERROR_SUCCESS;
}

Status WalkScan::Scan(Pass& pass) {
    m_depth = 0;
    for (std::uint32_t root = 0; root < kRootNodes; ++root) {
        m_roots[root] = Entry{root + 1, 0, false, Entry::Children::Tracked, {}};
    }
    // Every scan is reset on every way out.
    struct ResetOnExit {
        WalkScan& scan;
        ~ResetOnExit() {
            scan.m_keys.Reset();
            scan.m_values.Reset();
            scan.m_children.Reset();
            scan.m_pass = nullptr;
        }
    } reset{*this};
    m_pass = &pass;
    ForgetValues();
    // One step runs the value scan to its end, its function reading the keys as it goes; it
    // stops at a row only when something failed there.
    const int rc = m_values.Step();
    if (pass.status != ERROR_SUCCESS) {
        return pass.status;
    }
    if (rc != SQLITE_DONE) {
        return Fail(rc);
    }
    Status status = EndValues();
    if (status == ERROR_SUCCESS) {
        status = ReadKeysTo(pass, kPastLastKey);
    }
    while (status == ERROR_SUCCESS && m_depth > 0) {
        status = Pop();
    }
    for (Entry& root : m_roots) {
        if (status == ERROR_SUCCESS && HasEqualNames(root.childNames)) {
            status = ERROR_BADDB;
        }
    }
    return status;
}

Status WalkScan::ReadKeysTo(Pass& pass, std::int64_t key) {
    while (!pass.keysEnded && (pass.keysRead == 0 || pass.lastKey < key)) {
        const int rc = m_keys.Step();
        if (rc != SQLITE_ROW) {
            pass.keysEnded = true;
            return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
        }
        if (const Status status = EndValues(); status != ERROR_SUCCESS) {
            return status;
        }
        if (const Status status = TakeKey(pass); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

Status WalkScan::TakeKey(Pass& pass) {
    const std::int64_t id = m_keys.ColumnInt(0);
    const std::int64_t parent = m_keys.ColumnInt(1);
    pass.lastKey = id;
    if (pass.keysRead++ < kRootNodes) {
        // The roots are the first rows, as the loader checked when the file was opened.
        return id == pass.keysRead && parent == 0 ? ERROR_SUCCESS : ERROR_BADDB;
    }
    std::span<const std::uint8_t> name;
    std::span<const std::uint8_t> keyClass;
    if (parent <= 0 || parent >= id || !m_keys.BlobColumn(2, &name) ||
        !m_keys.BlobColumn(3, &keyClass) || !ReadName(name) || !ReadClass(keyClass, m_keyClass)) {
        return ERROR_BADDB;
    }
    Entry* parentEntry = nullptr;
    if (const Status status = ParentOf(pass, parent, &parentEntry); status != ERROR_SUCCESS) {
        return status;
    }
    if (parentEntry->depth >= kEngineMaxDepth) {
        return ERROR_BADDB;
    }
    if (parentEntry->children == Entry::Children::Tracked) {
        parentEntry->childNames.push_back(FoldedNameHash(Name(), 0));
    }
    const std::uint32_t depth = parentEntry->depth + 1;
    if (m_depth == m_path.size()) {
        m_path.emplace_back();
    }
    Entry& entry = m_path[m_depth++];
    entry.id = id;
    entry.depth = depth;
    entry.marked = false;
    entry.children = Entry::Children::Tracked;
    entry.childNames.clear();
    if (pass.tests.keyName && m_nameLength >= pass.tests.shortest && pass.tests.keyName(Name())) {
        return MarkPath(pass);
    }
    return ERROR_SUCCESS;
}

Status WalkScan::ParentOf(Pass& pass, std::int64_t parent, Entry** entry) {
    if (parent <= static_cast<std::int64_t>(kRootNodes)) {
        while (m_depth > 0) {
            if (const Status status = Pop(); status != ERROR_SUCCESS) {
                return status;
            }
        }
        *entry = &m_roots[parent - 1];
        return ERROR_SUCCESS;
    }
    while (m_depth > 0 && m_path[m_depth - 1].id != parent) {
        if (const Status status = Pop(); status != ERROR_SUCCESS) {
            return status;
        }
    }
    if (m_depth == 0) {
        if (++pass.outOfOrder > kOutOfOrderKeys) {
            return ERROR_MORE_DATA;
        }
        if (const Status status = LookUpPath(parent); status != ERROR_SUCCESS) {
            return status;
        }
    }
    Entry& found = m_path[m_depth - 1];
    if (found.children == Entry::Children::Unknown) {
        if (const Status status = ReadChildNames(found); status != ERROR_SUCCESS) {
            return status;
        }
    }
    *entry = &found;
    return ERROR_SUCCESS;
}

Status WalkScan::LookUpPath(std::int64_t parent) {
    if (const Status status = m_rows.FindAncestors(parent, &m_chain); status != ERROR_SUCCESS) {
        return status;
    }
    // No chain: the parent is not there, or its line loops or never reaches a root. A walk
    // never meets such a key; a file that holds one is left to the walk.
    if (m_chain.size() < 2 || m_chain.back() < 1 ||
        m_chain.back() > static_cast<std::int64_t>(kRootNodes)) {
        return ERROR_BADDB;
    }
    // From the root's child down to the parent; their other children are looked up if wanted.
    for (std::size_t i = m_chain.size() - 1; i-- > 0;) {
        if (m_depth == m_path.size()) {
            m_path.emplace_back();
        }
        Entry& entry = m_path[m_depth++];
        entry.id = m_chain[i];
        entry.depth = static_cast<std::uint32_t>(m_chain.size() - 1 - i);
        entry.marked = false;
        entry.children = Entry::Children::Unknown;
        entry.childNames.clear();
    }
    return ERROR_SUCCESS;
}

Status WalkScan::ReadChildNames(Entry& entry) {
    struct ResetOnExit {
        SqliteStatement& statement;
        ~ResetOnExit() { statement.Reset(); }
    } reset{m_children};
    entry.childNames.clear();
    m_children.BindInt(1, entry.id);
    int rc;
    while ((rc = m_children.Step()) == SQLITE_ROW) {
        std::span<const std::uint8_t> name;
        if (!m_children.BlobColumn(0, &name) || !ReadName(name)) {
            return ERROR_BADDB;
        }
        entry.childNames.push_back(FoldedNameHash(Name(), 0));
    }
    if (rc != SQLITE_DONE) {
        return Fail(rc);
    }
    if (HasEqualNames(entry.childNames)) {
        return ERROR_BADDB;
    }
    entry.children = Entry::Children::Complete;
    return ERROR_SUCCESS;
}

Status WalkScan::Pop() {
    Entry& entry = m_path[--m_depth];
    // Equal hashes may be two names that differ only in case, or chance: either way the walk
    // is left to tell, as the reads of a level do.
    if (entry.children == Entry::Children::Tracked && HasEqualNames(entry.childNames)) {
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

Status WalkScan::MarkPath(Pass& pass) {
    for (std::size_t i = m_depth; i-- > 0 && !m_path[i].marked;) {
        m_path[i].marked = true;
        pass.marks.AddLead(m_path[i].id);
    }
    return pass.marks.Count() > pass.limit ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

bool WalkScan::ReadValueName(std::span<const std::uint8_t> bytes) {
    if (m_fewNameCount < kFewValues) {
        char16_t* const at = m_fewNames.get() + m_fewNamesEnd;
        std::size_t units = 0;
        if (!registry::ReadName(bytes, false, at, &units)) {
            return false;
        }
        m_valueName = std::u16string_view(at, units);
        // Folding keeps every code point in its plane: equal names have equal lengths, and a
        // name of a length not seen yet is compared with none.
        const std::uint64_t lengthBit = std::uint64_t{1} << std::min<std::size_t>(units, 63);
        if ((m_fewNameLengths & lengthBit) != 0) {
            std::size_t start = 0;
            for (const std::size_t end : std::span(m_fewNameEnds).first(m_fewNameCount)) {
                if (end - start == units &&
                    NamesEqualFolded(std::u16string_view(m_fewNames.get() + start, units),
                                     m_valueName)) {
                    return false;
                }
                start = end;
            }
        }
        m_fewNameLengths |= lengthBit;
        m_fewNamesEnd += units;
        m_fewNameEnds[m_fewNameCount++] = m_fewNamesEnd;
        return true;
    }
    if (!ReadName(bytes, false)) {
        return false;
    }
    m_valueName = Name();
    if (m_valueNames.empty()) {
        std::size_t start = 0;
        for (const std::size_t end : std::span(m_fewNameEnds).first(m_fewNameCount)) {
            m_valueNames.push_back(
                FoldedNameHash(std::u16string_view(m_fewNames.get() + start, end - start), 0));
            start = end;
        }
    }
    m_valueNames.push_back(FoldedNameHash(m_valueName, 0));
    return true;
}

void WalkScan::TakeValueRow(sqlite3_context* context, int, sqlite3_value** columns) noexcept {
    WalkScan& scan = *static_cast<WalkScan*>(sqlite3_user_data(context));
    Pass* const pass = scan.m_pass;
    if (pass == nullptr) {
        sqlite3_result_int(context, 1);
        return;
    }
    const std::int64_t key = sqlite3_value_int64(columns[0]);
    Status status = ERROR_SUCCESS;
    if (pass->keysRead == 0 || key > pass->lastKey) {
        status = scan.ReadKeysTo(*pass, key);
    }
    // Rows of a key that is not there belong to no key a walk reads.
    if (status == ERROR_SUCCESS && pass->keysRead > 0 && !pass->keysEnded && key == pass->lastKey) {
        ValueRow row;
        std::span<const std::uint8_t> name;
        status = ReadValueColumns(columns + 1, row, &name) ? scan.TakeValue(*pass, name, row)
                                                           : ERROR_BADDB;
    }
    // A function that sets no result gives NULL, which passes over the row.
    if (status != ERROR_SUCCESS) {
        pass->status = status;
        sqlite3_result_int(context, 1);
    }
}

Status WalkScan::TakeValue(Pass& pass, std::span<const std::uint8_t> name, const ValueRow& row) {
    if (!ReadValueName(name)) {
        return ERROR_BADDB;
    }
    m_keyHasValues = true;
    if (!m_valuePassed && pass.tests.value &&
        (m_valueName.size() >= pass.tests.shortest ||
         (row.data.size() + 1) / 2 >= pass.tests.shortest) &&
        pass.tests.value(m_valueName, row.type, row.data)) {
        m_valuePassed = true;
        pass.marks.AddValue(pass.lastKey);
        return MarkPath(pass);
    }
    return ERROR_SUCCESS;
}

Status WalkScan::EndValues() {
    if (!m_keyHasValues) {
        return ERROR_SUCCESS;
    }
    const bool equalNames = HasEqualNames(m_valueNames);
    ForgetValues();
    return equalNames ? ERROR_BADDB : ERROR_SUCCESS;
}

void WalkScan::ForgetValues() {
    m_keyHasValues = false;
    m_valuePassed = false;
    m_valueNames.clear();
    m_fewNamesEnd = 0;
    m_fewNameCount = 0;
    m_fewNameLengths = 0;
}

}  // namespace zubrel::platform::registry
