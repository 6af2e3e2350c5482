// Reading and writing the registry file's rows: the tree's keys a level at a time, a key's
// values loaded or visited, and the row changes of every changing call.
#include "platform/registry/registry_rows.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/registry/case_fold.h"
#include "platform/registry/registry_schema.h"
#include "platform/registry/sqlite_status.h"
#include "platform/registry/stored_rows.h"

namespace zubrel::platform::registry {

namespace {

// The most rows a level read takes from one range of the index on parents: enough for the
// subtrees of a level deep in the tree, little for a level of a big subtree.
constexpr int kRangeRows = 1024;

// Whether two of `hashes` are equal. A key's few values are compared pair by pair; sorting
// them costs more than that.
bool AnyEqual(std::vector<std::uint64_t>& hashes) {
    constexpr std::size_t kPairwiseAtMost = 8;
    if (hashes.size() <= kPairwiseAtMost) {
        for (std::size_t i = 1; i < hashes.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (hashes[i] == hashes[j]) {
                    return true;
                }
            }
        }
        return false;
    }
    std::sort(hashes.begin(), hashes.end());
    return std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end();
}

}  // namespace

RegistryRows::RegistryRows(sqlite3* db) : m_db(db), m_waiting(db) {}

void RegistryRows::Finalize() {
    m_selectValues.Finalize();
    m_selectLevels.Finalize();
    m_selectParentRange.Finalize();
    m_selectChildren.Finalize();
    m_selectSubtree.Finalize();
    m_selectAncestors.Finalize();
    m_selectValuesNewest.Finalize();
    m_selectValuesAfter.Finalize();
    for (ValueScan& scan : m_scans) {
        scan.rows.Finalize();
    }
    m_waiting.Finalize();
    m_updateValue.Finalize();
    m_deleteValue.Finalize();
    m_deleteKeysValues.Finalize();
    m_deleteKeys.Finalize();
}

Status RegistryRows::Fail(int resultCode) {
    return FailureStatus(m_db, resultCode);
}

Status RegistryRows::Prepare() {
    static constexpr const char* kScanValues =
        "SELECT seq, name, type, data, key FROM vals WHERE key <= ?1 ORDER BY key DESC, seq DESC";
    const std::pair<SqliteStatement*, const char*> statements[] = {
        {&m_selectValues, "SELECT seq, name, type, data FROM vals WHERE key = ? ORDER BY seq"},
        // Both sides go through the index on parents, which keeps each key's children together
        // and in the order of their ids.
        {&m_selectLevels,
         "SELECT k.id, k.parent, k.name, k.class FROM keys AS c JOIN keys AS k ON k.parent = c.id"
         " WHERE c.parent = ?1 AND c.id BETWEEN ?2 AND ?3 ORDER BY c.id, k.id"},
        // Every key whose parent's id lies in a range, a parent's keys together: one walk along
        // the index, where the level read above looks each parent up.
        {&m_selectParentRange,
         "SELECT id, parent, name, class FROM keys WHERE parent BETWEEN ?1 AND ?2"
         " ORDER BY parent, id"},
        {&m_selectChildren,
         "SELECT id, parent, name, class FROM keys WHERE parent = ?1 ORDER BY id"},
        // Breadth first: every key comes after its parent, each key's children together.
        {&m_selectSubtree,
         "WITH RECURSIVE sub(id, parent, name, class) AS ("
         "SELECT id, parent, name, class FROM keys WHERE parent = ?1 UNION ALL "
         "SELECT k.id, k.parent, k.name, k.class FROM sub JOIN keys AS k ON k.parent = sub.id)"
         " SELECT id, parent, name, class FROM sub"},
        // Bounded, so that parents that loop in a damaged file end the search.
        {&m_selectAncestors,
         "WITH RECURSIVE up(id, parent, depth) AS (SELECT id, parent, 0 FROM keys WHERE id = ?1"
         " UNION ALL SELECT k.id, k.parent, up.depth + 1 FROM keys AS k JOIN up ON k.id = up.parent"
         " WHERE up.parent != 0 AND up.depth <= ?2) SELECT id, parent FROM up"},
        {&m_selectValuesNewest,
         "SELECT seq, name, type, data FROM vals WHERE key = ? ORDER BY seq DESC"},
        {&m_selectValuesAfter,
         "SELECT seq, name, type, data, key FROM vals WHERE key > ?1 AND key <= ?2"
         " ORDER BY key, seq"},
        {&m_scans[0].rows, kScanValues},
        {&m_scans[1].rows, kScanValues},
        {&m_updateValue, "UPDATE vals SET type = ?, data = ? WHERE key = ? AND seq = ?"},
        {&m_deleteValue, "DELETE FROM vals WHERE key = ? AND seq = ?"},
        {&m_deleteKeysValues, "DELETE FROM vals WHERE key BETWEEN ?1 AND ?2"},
        {&m_deleteKeys, "DELETE FROM keys WHERE id BETWEEN ?1 AND ?2"},
    };
    for (const auto& [statement, sql] : statements) {
        const int rc = statement->Prepare(m_db, sql);
        if (rc != SQLITE_OK) {
            return Fail(rc);
        }
    }
    return m_waiting.Prepare();
}

void RegistryRows::ValueScan::End() {
    if (running) {
        rows.Reset();
        running = false;
    }
}

void RegistryRows::TransactionEnds() {
    m_waiting.Drop();
    for (ValueScan& scan : m_scans) {
        scan.End();
    }
    m_reading = false;
}

Status RegistryRows::Load(KeyImage& tree, std::string* message, bool whole) {
    const auto damaged = [&](std::string why) {
        *message = "damaged device registry (" + why + ")";
        return ERROR_BADDB;
    };
    const auto failed = [&](int rc) {
        const Status status = Fail(rc);
        *message =
            std::string(status == ERROR_BADDB ? "damaged device registry (" : "cannot be read (") +
            sqlite3_errmsg(m_db) + ")";
        return status;
    };
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        *message = std::string("cannot be written (") + sqlite3_errmsg(m_db) + ")";
        return written;
    }
    SqliteStatement query;
    constexpr int kHeaderItems = 6;
    std::int64_t header[kHeaderItems] = {};
    const char* headerSql[kHeaderItems] = {
        "PRAGMA application_id",
        "PRAGMA user_version",
        "PRAGMA page_count",
        "PRAGMA page_size",
        "SELECT max(id) FROM keys",
        "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'keys_parent'"
        " AND tbl_name = 'keys'"};
    for (int i = 0; i < kHeaderItems; ++i) {
        int rc = query.Prepare(m_db, headerSql[i]);
        if (rc == SQLITE_OK && (rc = query.Step()) == SQLITE_ROW) {
            header[i] = query.ColumnInt(0);
        } else {
            return failed(rc);
        }
    }
    if (static_cast<std::uint32_t>(header[0]) != kApplicationId) {
        return damaged("not a device registry");
    }
    if (header[1] != kSchemaVersion) {
        return damaged("schema version " + std::to_string(header[1]));
    }
    m_parentIndex = header[5] > 0;
    m_lastKeyId = header[4];
    whole = whole || !m_parentIndex;
    const auto fileBytes = static_cast<std::size_t>(header[2] * header[3]);
    // There are at most as many keys as the last id says, and a key's row takes more than a
    // few bytes of the file: a bound on a damaged id, since the reservation is only a guess.
    // A quarter more leaves room for keys created later.
    const auto keys =
        std::min(static_cast<std::size_t>(std::max<std::int64_t>(header[4], 0)), fileBytes / 16);
    if (whole) {
        tree.BeginLoad(keys + keys / 4);
    } else {
        tree.BeginLoad(kRootNodes);
    }

    std::size_t nameUnits = 0;
    std::u16string keyClass;
    int rc = query.Prepare(m_db, whole ? "SELECT id, parent, name, class FROM keys ORDER BY id"
                                       : "SELECT id, parent, name, class FROM keys ORDER BY id"
                                         " LIMIT 4");
    if (rc != SQLITE_OK) {
        return failed(rc);
    }
    std::uint32_t row = 0;
    std::uint32_t parentNode = kNoItem;
    while ((rc = query.Step()) == SQLITE_ROW) {
        const std::int64_t id = query.ColumnInt(0);
        const std::int64_t parent = query.ColumnInt(1);
        std::span<const std::uint8_t> nameBytes;
        std::span<const std::uint8_t> classBytes;
        if (!query.BlobColumn(2, &nameBytes) || !query.BlobColumn(3, &classBytes)) {
            return damaged("key " + std::to_string(id) + " is malformed");
        }
        if (row < kRootNodes) {
            if (id != row + 1 || parent != 0) {
                return damaged("root keys missing");
            }
            tree.AddKey(kNoItem, id, u"", u"");
        } else {
            if (parentNode == kNoItem || tree.Node(parentNode).id != parent) {
                parentNode = tree.NodeById(parent);
            }
            if (parentNode == kNoItem || parent >= id) {
                return damaged("key " + std::to_string(id) + " has no parent");
            }
            if (!ReadName(nameBytes, true, m_keyName.get(), &nameUnits) ||
                !ReadClass(classBytes, keyClass)) {
                return damaged("key " + std::to_string(id) + " has a bad name");
            }
            if (tree.Node(parentNode).depth >= kEngineMaxDepth) {
                return damaged("key " + std::to_string(id) + " is too deep");
            }
            tree.AddKey(parentNode, id, std::u16string_view(m_keyName.get(), nameUnits), keyClass);
        }
        ++row;
    }
    if (rc != SQLITE_DONE) {
        return failed(rc);
    }
    if (row < kRootNodes) {
        return damaged("root keys missing");
    }
    if (!whole) {
        // Only the roots may have no parent, and no key a parent beyond the last id: the ends
        // of the index on parents. Other keys without a parent are found by a whole read.
        rc =
            query.Prepare(m_db,
                          "SELECT id FROM keys WHERE parent = 0 AND id > 4 UNION ALL SELECT id FROM"
                          " keys WHERE parent = (SELECT max(parent) FROM keys) AND parent >= id"
                          " LIMIT 1");
        if (rc != SQLITE_OK) {
            return failed(rc);
        }
        rc = query.Step();
        if (rc == SQLITE_ROW) {
            return damaged("key " + std::to_string(query.ColumnInt(0)) + " has no parent");
        }
        if (rc != SQLITE_DONE) {
            return failed(rc);
        }
    }

    // Values are read key by key when first needed; here only rows that no key could ever
    // reach are looked for, at the two ends of the table's key order (two index seeks).
    rc = query.Prepare(m_db, "SELECT (SELECT min(key) FROM vals), (SELECT max(key) FROM vals)");
    if (rc != SQLITE_OK || (rc = query.Step()) != SQLITE_ROW) {
        return failed(rc);
    }
    const std::int64_t lastKeyId = header[4];
    for (const int column : {0, 1}) {
        const std::int64_t key = query.ColumnInt(column);
        if (query.ColumnType(column) != SQLITE_NULL && (key < 1 || key > lastKeyId)) {
            return damaged("a value of key " + std::to_string(key) + " has no key");
        }
    }
    if (!tree.FinishLoad(whole)) {
        return damaged("two names differ only in case");
    }
    if (!whole) {
        // Every start shows which roots have subkeys: their children are read now.
        std::string why;
        const Status status = LoadLevels(tree, kNoItem, &why);
        if (status != ERROR_SUCCESS) {
            if (!why.empty()) {
                return damaged(why);
            }
            *message = std::string("cannot be read (") + sqlite3_errmsg(m_db) + ")";
            return status;
        }
    }
    return ERROR_SUCCESS;
}

bool RegistryRows::AddCheckedKey(KeyImage& tree, const SqliteStatement& query, std::int64_t id,
                                 std::int64_t parent, std::uint32_t parentNode, std::string* why) {
    const char* damage = nullptr;
    std::span<const std::uint8_t> nameBytes;
    std::span<const std::uint8_t> classBytes;
    std::size_t nameUnits = 0;
    if (!query.BlobColumn(2, &nameBytes) || !query.BlobColumn(3, &classBytes)) {
        damage = " is malformed";
    } else if (parent >= id) {
        damage = " has no parent";
    } else if (!ReadName(nameBytes, true, m_keyName.get(), &nameUnits) ||
               !ReadClass(classBytes, m_keyClass)) {
        damage = " has a bad name";
    } else if (tree.Node(parentNode).depth >= kEngineMaxDepth) {
        damage = " is too deep";
    } else if (tree.AddStoredKey(parentNode, id, std::u16string_view(m_keyName.get(), nameUnits),
                                 m_keyClass) == kNoItem) {
        damage = "";
    }
    if (damage == nullptr) {
        return true;
    }
    if (why != nullptr) {
        *why = *damage == '\0' ? "two names differ only in case"
                               : "key " + std::to_string(id) + damage;
    }
    return false;
}

Status RegistryRows::AddLevelRows(KeyImage& tree, SqliteStatement& query, std::string* why) {
    const KeyImage::LevelMark mark = tree.Mark();
    std::vector<std::uint32_t> filled;
    std::int64_t currentParent = -1;
    std::uint32_t parentNode = kNoItem;
    bool filling = false;
    Status status = ERROR_SUCCESS;
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) {
        const std::int64_t id = query.ColumnInt(0);
        const std::int64_t parent = query.ColumnInt(1);
        if (parent != currentParent) {
            currentParent = parent;
            parentNode = tree.NodeById(parent);
            if (parentNode == kNoItem) {
                status = ERROR_BADDB;
                break;
            }
            filling = !tree.Node(parentNode).childrenLoaded;
            if (filling) {
                // A parent's rows come together, so it is filled once.
                filled.push_back(parentNode);
                tree.MarkChildrenLoaded(parentNode);
            }
        }
        if (filling && !AddCheckedKey(tree, query, id, parent, parentNode, why)) {
            status = ERROR_BADDB;
            break;
        }
    }
    if (status == ERROR_SUCCESS && rc != SQLITE_DONE) {
        status = Fail(rc);
    }
    query.Reset();
    if (status != ERROR_SUCCESS) {
        tree.UndoLevels(mark, filled);
    }
    return status;
}

Status RegistryRows::AddParentRange(KeyImage& tree, std::int64_t first, std::int64_t last, int rows,
                                    std::int64_t* covered) {
    const KeyImage::LevelMark mark = tree.Mark();
    std::vector<std::uint32_t> filled;
    std::int64_t currentParent = -1;
    std::uint32_t parentNode = kNoItem;
    bool filling = false;
    bool damaged = false;
    *covered = last;
    m_selectParentRange.BindInt(1, first);
    m_selectParentRange.BindInt(2, last);
    int rc;
    for (int read = 0; (rc = m_selectParentRange.Step()) == SQLITE_ROW; ++read) {
        const std::int64_t id = m_selectParentRange.ColumnInt(0);
        const std::int64_t parent = m_selectParentRange.ColumnInt(1);
        if (parent != currentParent) {
            if (read >= rows) {
                *covered = parent - 1;
                break;
            }
            currentParent = parent;
            // A parent the tree lacks lies elsewhere in the tree (or nowhere): not this read's.
            parentNode = tree.NodeById(parent);
            filling = parentNode != kNoItem && !tree.Node(parentNode).childrenLoaded;
            if (filling) {
                filled.push_back(parentNode);
                tree.MarkChildrenLoaded(parentNode);
            }
        }
        if (filling && !AddCheckedKey(tree, m_selectParentRange, id, parent, parentNode, nullptr)) {
            damaged = true;
            break;
        }
    }
    m_selectParentRange.Reset();
    if (damaged || (rc != SQLITE_ROW && rc != SQLITE_DONE)) {
        // Undone: the level read that follows reports what it meets as it always did.
        tree.UndoLevels(mark, filled);
        *covered = first - 1;
        return damaged ? ERROR_BADDB : Fail(rc);
    }
    // A key added here whose id lies in the range had its rows in it: it has no children.
    for (auto node = static_cast<std::uint32_t>(mark.nodes); node < tree.NodeCount(); ++node) {
        if (tree.Node(node).id <= *covered) {
            tree.MarkChildrenLoaded(node);
        }
    }
    return ERROR_SUCCESS;
}

Status RegistryRows::LoadLevels(KeyImage& tree, std::uint32_t node, std::string* why,
                                std::uint32_t* levels, std::uint32_t around, bool readAhead) {
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    const KeyImage::LevelMark mark = tree.Mark();
    if (node == kNoItem) {
        m_selectLevels.BindInt(1, 0);
        m_selectLevels.BindInt(2, 0);
        m_selectLevels.BindInt(3, INT64_MAX);
        const Status status = AddLevelRows(tree, m_selectLevels, why);
        for (std::uint32_t root = 0; status == ERROR_SUCCESS && root < kRootNodes; ++root) {
            tree.MarkChildrenLoaded(root);
        }
        if (status == ERROR_SUCCESS && levels != nullptr) {
            *levels = 1;
        }
        return status;
    }
    // The children to fill: those that lack theirs, from the first to the last, or with
    // `around` the run of them that holds it, in the order of their ids.
    const auto& children = tree.Node(node).children;
    const auto lacking = [&](std::uint32_t child) { return !tree.Node(child).childrenLoaded; };
    std::size_t first = 0;
    std::size_t last = children.size();
    const auto at = std::lower_bound(children.begin(), children.end(), around);
    if (around != kNoItem && at != children.end() && *at == around && lacking(around)) {
        first = last = static_cast<std::size_t>(at - children.begin());
        while (first > 0 && lacking(children[first - 1])) {
            --first;
        }
        while (last + 1 < children.size() && lacking(children[last + 1])) {
            ++last;
        }
    } else {
        while (first < children.size() && !lacking(children[first])) {
            ++first;
        }
        while (last > first && !lacking(children[last - 1])) {
            --last;
        }
        if (first == children.size()) {
            return ERROR_SUCCESS;
        }
        --last;
    }
    // One range of the index reads them, and what lies between, up to kRangeRows rows; the join
    // reads those past where the range stopped, one index look-up each.
    const std::int64_t firstId = tree.Node(children[first]).id;
    const std::int64_t lastId = tree.Node(children[last]).id;
    std::int64_t covered = 0;
    Status status = ERROR_SUCCESS;
    if (readAhead) {
        status = AddParentRange(tree, firstId, lastId, kRangeRows, &covered);
        if (status != ERROR_SUCCESS && status != ERROR_BADDB) {
            return status;
        }
    }
    m_selectLevels.BindInt(1, tree.Node(node).id);
    m_selectLevels.BindInt(2, covered + 1);
    m_selectLevels.BindInt(3, lastId);
    status = AddLevelRows(tree, m_selectLevels, why);
    if (status != ERROR_SUCCESS) {
        // Nothing the range read stays either: a failed read adds nothing.
        std::vector<std::uint32_t> filled;
        for (auto added = static_cast<std::uint32_t>(mark.nodes); added < tree.NodeCount();
             ++added) {
            if (tree.Node(added).parent < mark.nodes) {
                filled.push_back(tree.Node(added).parent);
            }
        }
        tree.UndoLevels(mark, filled);
        return status;
    }
    // Read again: adding keys may have moved the tree's nodes.
    for (std::size_t child = first; child <= last; ++child) {
        tree.MarkChildrenLoaded(tree.Node(node).children[child]);
    }
    if (levels != nullptr) {
        // Keys below the children come a parent's at a time: each new parent of a key whose
        // children were read is a level.
        *levels = 1;
        std::uint32_t parent = kNoItem;
        for (auto added = static_cast<std::uint32_t>(mark.nodes); added < tree.NodeCount();
             ++added) {
            const ImageNode& key = tree.Node(added);
            if (key.childrenLoaded && key.parent != parent) {
                parent = key.parent;
                ++*levels;
            }
        }
    }
    return ERROR_SUCCESS;
}

Status RegistryRows::LoadChildren(KeyImage& tree, std::uint32_t node) {
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    m_selectChildren.BindInt(1, tree.Node(node).id);
    const Status status = AddLevelRows(tree, m_selectChildren, nullptr);
    if (status == ERROR_SUCCESS) {
        tree.MarkChildrenLoaded(node);
    }
    return status;
}

Status RegistryRows::LoadSubtree(KeyImage& tree, std::uint32_t node) {
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    if (tree.Whole()) {
        return ERROR_SUCCESS;
    }
    m_selectSubtree.BindInt(1, tree.Node(node).id);
    const Status status = AddLevelRows(tree, m_selectSubtree, nullptr);
    if (status == ERROR_SUCCESS) {
        std::vector<std::uint32_t> below;
        tree.CollectSubtree(node, below);
        for (const std::uint32_t key : below) {
            tree.MarkChildrenLoaded(key);
        }
    }
    return status;
}

Status RegistryRows::FindAncestors(std::int64_t id, std::vector<std::int64_t>* chain) {
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    chain->clear();
    m_selectAncestors.BindInt(1, id);
    m_selectAncestors.BindInt(2, kEngineMaxDepth);
    std::int64_t parent = -1;
    int rc;
    while ((rc = m_selectAncestors.Step()) == SQLITE_ROW) {
        chain->push_back(m_selectAncestors.ColumnInt(0));
        parent = m_selectAncestors.ColumnInt(1);
    }
    m_selectAncestors.Reset();
    if (rc != SQLITE_DONE) {
        chain->clear();
        return Fail(rc);
    }
    // A chain that does not end at a root leads to no key of the tree.
    if (parent != 0) {
        chain->clear();
    }
    return ERROR_SUCCESS;
}

Status RegistryRows::LoadValues(KeyImage& tree, std::uint32_t node, std::size_t* budget) {
    if (m_waiting.HoldsValuesOf(tree.Node(node).id, tree.Node(node).id)) {
        if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
            return written;
        }
    }
    m_selectValues.BindInt(1, tree.Node(node).id);
    std::u16string name;
    Status status = ERROR_SUCCESS;
    std::size_t bytes = 0;
    bool overBudget = false;
    int rc;
    ValueRow row;
    while ((rc = m_selectValues.Step()) == SQLITE_ROW) {
        if (!ReadValueRow(m_selectValues, name, row)) {
            status = ERROR_BADDB;
            break;
        }
        bytes += name.size() * sizeof(char16_t) + row.data.size();
        if (budget != nullptr && bytes > *budget) {
            overBudget = true;
            break;
        }
        // Two values of one key whose names differ only in case: a damaged file.
        if (tree.AddLoadedValue(node, row.seq, name, row.type, row.data) == kNoItem) {
            status = ERROR_BADDB;
            break;
        }
    }
    if (status == ERROR_SUCCESS && !overBudget && rc != SQLITE_DONE) {
        status = Fail(rc);
    }
    m_selectValues.Reset();
    if (status == ERROR_SUCCESS && !overBudget) {
        tree.MarkValuesLoaded(node);
        if (budget != nullptr) {
            *budget -= bytes;
        }
    } else {
        tree.UnloadValues(node);
        if (budget != nullptr) {
            *budget = 0;
        }
    }
    return status;
}

Status RegistryRows::LoadValuesAfter(KeyImage& tree, std::uint32_t node, std::int64_t keys,
                                     std::size_t budget) {
    const std::int64_t after = tree.Node(node).id;
    const std::int64_t last = after + keys;
    if (m_waiting.HoldsValuesOf(after + 1, last)) {
        if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
            return written;
        }
    }
    // Keys of the range with no row: when the rows have passed them, they have no values.
    std::int64_t settled = after;
    const auto settleTo = [&](std::int64_t id) {
        for (; settled < id; ++settled) {
            const std::uint32_t empty = tree.NodeById(settled + 1);
            if (empty != kNoItem && !tree.Node(empty).valuesLoaded) {
                tree.MarkValuesLoaded(empty);
            }
        }
    };
    m_selectValuesAfter.BindInt(1, after);
    m_selectValuesAfter.BindInt(2, last);
    std::u16string name;
    ValueRow row;
    std::int64_t current = 0;         // the key of the rows being read
    std::uint32_t filling = kNoItem;  // its node, while its values are being added
    std::size_t bytes = 0;
    bool ended = false;
    int rc;
    while ((rc = m_selectValuesAfter.Step()) == SQLITE_ROW) {
        const std::int64_t key = m_selectValuesAfter.ColumnInt(4);
        if (key != current) {
            if (filling != kNoItem) {
                tree.MarkValuesLoaded(filling);
            }
            settleTo(key - 1);
            settled = key;
            current = key;
            filling = tree.NodeById(key);
            if (filling != kNoItem && tree.Node(filling).valuesLoaded) {
                filling = kNoItem;
            }
        }
        if (filling == kNoItem) {
            continue;
        }
        if (!ReadValueRow(m_selectValuesAfter, name, row) ||
            (bytes += name.size() * sizeof(char16_t) + row.data.size()) > budget ||
            tree.AddLoadedValue(filling, row.seq, name, row.type, row.data) == kNoItem) {
            ended = true;
            break;
        }
    }
    m_selectValuesAfter.Reset();
    if (ended || rc != SQLITE_DONE) {
        if (filling != kNoItem) {
            tree.UnloadValues(filling);
        }
        return ERROR_SUCCESS;
    }
    if (filling != kNoItem) {
        tree.MarkValuesLoaded(filling);
    }
    settleTo(last);
    return ERROR_SUCCESS;
}

Status RegistryRows::VisitValues(KeyImage& tree, std::uint32_t node, const ValueVisitor& visit) {
    if (m_waiting.HoldsValuesOf(tree.Node(node).id, tree.Node(node).id)) {
        if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
            return written;
        }
    }
    m_visitedHashes.clear();
    const std::int64_t id = tree.Node(node).id;
    // Rows change only in write transactions; there each key is looked up.
    const Status status = m_reading ? VisitScanned(id, visit) : VisitLookedUp(id, visit);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Equal hashes may be two names that differ only in case (a damaged file) or chance: the
    // full load tells them apart.
    return AnyEqual(m_visitedHashes) ? LoadValues(tree, node) : ERROR_SUCCESS;
}

Status RegistryRows::VisitLookedUp(std::int64_t id, const ValueVisitor& visit) {
    // Reset on every way out, a throwing visitor's included, so that the next visit starts anew.
    struct ResetOnExit {
        SqliteStatement& statement;
        ~ResetOnExit() { statement.Reset(); }
    } reset{m_selectValuesNewest};
    m_selectValuesNewest.BindInt(1, id);
    ValueRow row;
    int rc;
    while ((rc = m_selectValuesNewest.Step()) == SQLITE_ROW) {
        std::size_t nameUnits = 0;
        if (!ReadValueRow(m_selectValuesNewest, m_valueName.get(), &nameUnits, row)) {
            return ERROR_BADDB;
        }
        const std::u16string_view name(m_valueName.get(), nameUnits);
        m_visitedHashes.push_back(FoldedNameHash(name, 0));
        if (const Status status = visit(name, row.type, row.data); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryRows::VisitScanned(std::int64_t id, const ValueVisitor& visit) {
    ValueScan* scan = nullptr;
    for (ValueScan& candidate : m_scans) {
        if (candidate.running && id > candidate.at && id < candidate.above) {
            return ERROR_SUCCESS;  // a scan went past where its rows would be: it has none
        }
        if (candidate.running && id == candidate.at) {
            scan = &candidate;
        }
    }
    // Neither stands on the key: one starts again there, the one whose next row the other has
    // passed already, else the one used longer ago. The other keeps its place for the walk to
    // come back to.
    const bool resume = scan != nullptr;
    if (!resume) {
        const auto passed = [](const ValueScan& one, const ValueScan& other) {
            return !one.running || (other.running && one.at > other.at && one.at <= other.above);
        };
        scan = passed(m_scans[0], m_scans[1])   ? &m_scans[0]
               : passed(m_scans[1], m_scans[0]) ? &m_scans[1]
                                                : &m_scans[1 - m_lastScan];
    }
    m_lastScan = static_cast<std::size_t>(scan - m_scans);
    // Stopped on every way out but the one that leaves it on the next key's first row.
    struct EndOnExit {
        ValueScan& scan;
        bool keep = false;
        ~EndOnExit() {
            if (!keep) {
                scan.End();
            }
        }
    } end{*scan};
    // Steps to the next row; `at` tells whose it is.
    const auto step = [&] {
        const int rc = scan->rows.Step();
        scan->at = rc == SQLITE_ROW ? scan->rows.ColumnInt(4) : 0;
        return rc;
    };
    int rc = SQLITE_ROW;
    if (!resume) {
        scan->End();
        scan->rows.BindInt(1, id);
        scan->running = true;
        rc = step();
    }
    scan->above = id;
    ValueRow row;
    while (rc == SQLITE_ROW && scan->at == id) {
        std::size_t nameUnits = 0;
        if (!ReadValueRow(scan->rows, m_valueName.get(), &nameUnits, row)) {
            return ERROR_BADDB;
        }
        const std::u16string_view name(m_valueName.get(), nameUnits);
        m_visitedHashes.push_back(FoldedNameHash(name, 0));
        if (const Status status = visit(name, row.type, row.data); status != ERROR_SUCCESS) {
            return status;
        }
        rc = step();
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return Fail(rc);
    }
    end.keep = true;
    return ERROR_SUCCESS;
}

Status RegistryRows::InsertKey(std::int64_t parent, std::u16string_view name,
                               std::u16string_view keyClass, std::int64_t* id) {
    return m_waiting.AddKey(parent, name, keyClass, id);
}

Status RegistryRows::InsertValue(std::int64_t key, std::uint32_t seq, std::u16string_view name,
                                 std::uint32_t type, std::span<const std::uint8_t> data) {
    return m_waiting.AddValue(key, seq, name, type, data);
}

Status RegistryRows::UpdateValue(std::int64_t key, std::uint32_t seq, std::uint32_t type,
                                 std::span<const std::uint8_t> data) {
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    m_updateValue.BindInt(1, type);
    m_updateValue.BindBlob(2, data);
    m_updateValue.BindInt(3, key);
    m_updateValue.BindInt(4, seq);
    const int rc = m_updateValue.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryRows::DeleteValue(std::int64_t key, std::uint32_t seq) {
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    m_deleteValue.BindInt(1, key);
    m_deleteValue.BindInt(2, seq);
    const int rc = m_deleteValue.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryRows::DeleteKeys(std::int64_t first, std::int64_t last, bool withValues) {
    if (const Status written = WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    if (withValues) {
        m_deleteKeysValues.BindInt(1, first);
        m_deleteKeysValues.BindInt(2, last);
        const int rc = m_deleteKeysValues.Run();
        if (rc != SQLITE_DONE) {
            return Fail(rc);
        }
    }
    m_deleteKeys.BindInt(1, first);
    m_deleteKeys.BindInt(2, last);
    const int rc = m_deleteKeys.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

}  // namespace zubrel::platform::registry
