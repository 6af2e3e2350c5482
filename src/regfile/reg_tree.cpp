// RegTree: a parsed .reg file as the registry its import into an empty one gives.
#include "regfile/reg_tree.h"

#include "platform/registry/case_fold.h"
#include "platform/registry/device_registry.h"

namespace zubrel::regfile {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::regload::RegOperation;
using platform::regload::RegOperationKind;
using platform::regload::RegOperationList;

namespace {

// Keys 0 to 3 are the roots, made before any other key, so a root's number is its handle's
// distance from the classes root handle. They have no name or parent and never enter m_keyIndex.
constexpr std::size_t kRoots = 4;

// An empty name passes, which a value may have; Build turns empty key names away itself.
bool NameFits(std::u16string_view name) {
    return name.size() <= platform::registry::kEngineMaxNameUnits &&
           name.find(u'\0') == std::u16string_view::npos;
}

}  // namespace

std::unique_ptr<RegTree> RegTree::Build(RegOperationList& operations) {
    std::unique_ptr<RegTree> tree(new RegTree());
    // The list moves in before anything is read from it, because the keys and values keep views of
    // its names and data and must not outlive it.
    tree->m_operations = std::move(operations);
    const RegOperationList& ops = tree->m_operations;
    tree->m_keys.resize(kRoots);
    std::vector<std::u16string_view> names;
    std::vector<std::uint32_t> nodes;
    // lastKeys[i] is the key that lastNodes[i] led to, so the two are cut and extended together.
    std::vector<std::uint32_t> lastNodes;
    std::vector<std::uint32_t> lastKeys;
    std::uint32_t current = kNone;
    bool modelled = true;
    for (const RegOperation& op : ops) {
        if (op.kind == RegOperationKind::SetValue) {
            // A value that comes before the first key line has no key to go to.
            if (current == kNone || !NameFits(ops.Name(op)) ||
                op.DataSize() > platform::registry::kEngineMaxDataBytes) {
                modelled = false;
                break;
            }
            tree->Set(current, op);
            continue;
        }
        if (op.kind != RegOperationKind::OpenKey ||
            op.NameCount() > platform::registry::kEngineMaxDepth) {
            modelled = false;
            break;
        }
        // The start this path shares with the last one leads to the same keys.
        ops.KeyNames(op, &names, &nodes);
        // After A\B\C, the path A\B\D shares two nodes: lastKeys is cut to A and B, current
        // becomes B, and only D is looked up. The root is not compared, so this relies on equal
        // nodes meaning an equal root.
        std::size_t shared = 0;
        while (shared < nodes.size() && shared < lastNodes.size() &&
               nodes[shared] == lastNodes[shared]) {
            ++shared;
        }
        lastKeys.resize(shared);
        current = shared > 0
                      ? lastKeys.back()
                      : static_cast<std::uint32_t>(op.Root()) -
                            static_cast<std::uint32_t>(platform::registry::kClassesRootHandle);
        // A name that fails the check is still added as a key, which does no harm: the loop ends
        // and the whole tree is dropped. A path without names leaves current at the root.
        for (std::size_t n = shared; n < names.size() && modelled; ++n) {
            modelled = !names[n].empty() && NameFits(names[n]);
            current = tree->Child(current, names[n]);
            lastKeys.push_back(current);
        }
        if (!modelled) {
            break;
        }
        lastNodes.swap(nodes);
    }
    if (!modelled) {
        // The list goes back to the caller before the tree, with its views of it, is destroyed.
        operations = std::move(tree->m_operations);
        return nullptr;
    }
    tree->m_valueIndex = platform::registry::NameIndex();
    return tree;
}

std::uint32_t RegTree::Child(std::uint32_t parent, std::u16string_view name) {
    // The parent is part of the hash, so equal names under different keys spread out; as hashes
    // can still collide, the match compares both parent and name.
    const std::uint64_t hash = platform::registry::FoldedNameHash(name, parent);
    const std::uint32_t found = m_keyIndex.Find(hash, [&](std::uint32_t key) {
        return m_keys[key].parent == parent &&
               platform::registry::NamesEqualFolded(m_keys[key].name, name);
    });
    if (found != platform::registry::NameIndex::kNone) {
        return found;
    }
    // kNone marks the end of a chain and so can't be the number of a key.
    if (m_keys.size() >= kNone) {
        throw std::bad_alloc();
    }
    const auto key = static_cast<std::uint32_t>(m_keys.size());
    Key child;
    child.name = name;
    child.parent = parent;
    m_keys.push_back(child);
    // Taken only after push_back, which may move the keys. The new key goes to the end of its
    // parent's chain, which keeps the file's order.
    Key& above = m_keys[parent];
    (above.lastChild == kNone ? above.firstChild : m_keys[above.lastChild].next) = key;
    above.lastChild = key;
    m_keyIndex.Insert(hash, key);
    return key;
}

// Most keys hold a few values, found by a look at each; a key with more gets them indexed.
void RegTree::Set(std::uint32_t key, const RegOperation& op) {
    const std::u16string_view name = m_operations.Name(op);
    Key& owner = m_keys[key];
    // Tells the state before this value is added: with 16 values the key is still scanned, with 17
    // the index holds them all.
    const bool indexed = owner.values > kScanLimit;
    const std::uint64_t hash = indexed ? platform::registry::FoldedNameHash(name, key) : 0;
    std::uint32_t found = kNone;
    if (indexed) {
        found = m_valueIndex.Find(hash, [&](std::uint32_t value) {
            return m_values[value].parent == key &&
                   platform::registry::NamesEqualFolded(m_values[value].name, name);
        });
    } else {
        for (std::uint32_t value = owner.firstValue; value != kNone && found == kNone;
             value = m_values[value].next) {
            if (platform::registry::NamesEqualFolded(m_values[value].name, name)) {
                found = value;
            }
        }
    }
    // Only data and type change; the first spelling and the place in the chain stay.
    if (found != kNone) {
        m_values[found].data = m_operations.Data(op);
        m_values[found].type = op.type;
        return;
    }
    if (m_values.size() >= kNone) {
        throw std::bad_alloc();
    }
    const auto value = static_cast<std::uint32_t>(m_values.size());
    m_values.push_back(Value{name, m_operations.Data(op), op.type, kNone, key});
    (owner.lastValue == kNone ? owner.firstValue : m_values[owner.lastValue].next) = value;
    owner.lastValue = value;
    // Adding the 17th value indexes all 17, the new one included, as it is already linked; from
    // the 18th on each adds only itself.
    if (++owner.values == kScanLimit + 1) {
        for (std::uint32_t each = owner.firstValue; each != kNone; each = m_values[each].next) {
            m_valueIndex.Insert(platform::registry::FoldedNameHash(m_values[each].name, key), each);
        }
    } else if (indexed) {
        m_valueIndex.Insert(hash, value);
    }
}

// Must match the numbering Build uses for a path's root.
DiffSource::Node RegTree::Root(registry::RootKey root) const {
    return static_cast<Node>(registry::RootHandle(root)) -
           static_cast<Node>(platform::registry::kClassesRootHandle);
}

// Finds one direct child, not a path, ignoring case; `child` is left alone when there is none. The
// hash must be made as in Child, parent included.
Status RegTree::Open(Node parent, std::u16string_view name, Node* child) const {
    const auto above = static_cast<std::uint32_t>(parent);
    const std::uint32_t found =
        m_keyIndex.Find(platform::registry::FoldedNameHash(name, above), [&](std::uint32_t key) {
            return m_keys[key].parent == above &&
                   platform::registry::NamesEqualFolded(m_keys[key].name, name);
        });
    if (found == platform::registry::NameIndex::kNone) {
        return ERROR_FILE_NOT_FOUND;
    }
    *child = found;
    return ERROR_SUCCESS;
}

// Follows the chain in file order; the first status other than success ends the walk and is
// returned. The key is not range-checked, so it must come from Root or Open.
Status RegTree::VisitValues(Node key, const ValueVisitor& visit) const {
    for (std::uint32_t value = m_keys[key].firstValue; value != kNone;
         value = m_values[value].next) {
        const Value& each = m_values[value];
        if (const Status status = visit(each.name, each.type, each.data); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

Status RegTree::VisitSubkeys(Node key, const NameVisitor& visit) const {
    for (std::uint32_t child = m_keys[key].firstChild; child != kNone; child = m_keys[child].next) {
        if (const Status status = visit(m_keys[child].name); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace zubrel::regfile
