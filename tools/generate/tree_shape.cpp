// Breadth-first planning of the generated key tree.
#include "generate/tree_shape.h"

#include <deque>

namespace zubrel::generate {

TreeShape PlanTree(std::uint32_t keys, std::uint32_t depth, std::uint32_t fanOut) {
    // The base key has no parent; its 0 is a filler, and the loops that read `parent` start at
    // node 1.
    std::vector<std::uint32_t> parent{0};
    std::vector<std::uint32_t> level{0};
    parent.reserve(keys + 1u);
    level.reserve(keys + 1u);

    std::deque<std::uint32_t> waiting{0};
    std::uint32_t placed = 0;
    // Without this, depth 0 would leave the queue empty at front(), and fanOut 0 would loop
    // forever without placing a key.
    if (depth == 0 || fanOut == 0) {
        keys = 0;
    }
    while (placed < keys) {
        // With depth 2 and fanOut 2, nodes 1 to 6 fill both levels; node 7 comes here and goes
        // under the base key again. The refill always finds node 0, as depth is at least 1.
        if (waiting.empty()) {
            for (std::uint32_t node = 0; node < level.size(); ++node) {
                if (level[node] < depth) {
                    waiting.push_back(node);
                }
            }
        }
        const std::uint32_t node = waiting.front();
        waiting.pop_front();
        for (std::uint32_t i = 0; i < fanOut && placed < keys; ++i, ++placed) {
            const auto newNode = static_cast<std::uint32_t>(level.size());
            parent.push_back(node);
            level.push_back(level[node] + 1);
            if (level[node] + 1 < depth) {
                waiting.push_back(newNode);
            }
        }
    }

    TreeShape shape;
    shape.level = std::move(level);
    shape.firstChild.assign(shape.Nodes() + 1u, 0);
    for (std::uint32_t node = 1; node < shape.Nodes(); ++node) {
        // Counting one slot further on lets the running sum below turn counts into start offsets.
        ++shape.firstChild[parent[node] + 1];
    }
    for (std::uint32_t node = 0; node < shape.Nodes(); ++node) {
        shape.firstChild[node + 1] += shape.firstChild[node];
    }
    shape.child.resize(shape.Nodes() > 0 ? shape.Nodes() - 1u : 0);
    // A moving write position per node, so that firstChild keeps the starts.
    std::vector<std::uint32_t> filled(shape.firstChild.begin(), shape.firstChild.end() - 1);
    for (std::uint32_t node = 1; node < shape.Nodes(); ++node) {
        shape.child[filled[parent[node]]++] = node;
    }
    return shape;
}

}  // namespace zubrel::generate
