// The shape of a generated key tree: who is whose parent, planned before anything is written.
#pragma once

#include <cstdint>
#include <vector>

namespace zubrel::generate {

// Node 0 is the base key; every other node is a key below it. Children of a node are listed in
// the order they are created.
struct TreeShape {
    std::vector<std::uint32_t> level;       // 0 for the base key
    std::vector<std::uint32_t> firstChild;  // children of node n: child[firstChild[n] ..
    std::vector<std::uint32_t> child;       //   firstChild[n + 1])

    std::uint32_t Nodes() const { return static_cast<std::uint32_t>(level.size()); }
};

// Places `keys` nodes breadth first: each node takes `fanOut` children before the next level
// starts, down to `depth`. When every level is full, the nodes above the deepest level take
// `fanOut` more each, round after round. With depth or fanOut 0 only the base key is planned.
TreeShape PlanTree(std::uint32_t keys, std::uint32_t depth, std::uint32_t fanOut);

}  // namespace zubrel::generate
