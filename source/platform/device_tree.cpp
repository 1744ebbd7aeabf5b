/*
 * Keeps device nodes in memory and answers filtered searches over them. A caller creates a filter,
 * adds criteria, passes it to findNodes and then releases it. The result is a newly allocated
 * array of pointers to nodes the tree still owns, so those pointers dangle once
 * platDeviceTreeClear has run.
 */
#include "platform/device_tree.h"
#include "platform/plat_memory.h"
#include "platform/plat_status.h"

#include <vector>

namespace {

class MemoryNode final : public PlatDeviceNode {
public:
    std::vector<PlatNodeAttribute> codes;
    std::vector<PlatNodeAttribute> values;

    uint32_t getCodeAttribute(uint32_t id, int32_t* status) override { return find(codes, id, status); }
    uint32_t getValueAttribute(uint32_t id, int32_t* status) override { return find(values, id, status); }

private:
    // The first entry with the id wins. A miss returns 0, which an attribute may also hold, so the
    // status is what tells the two apart.
    static uint32_t find(const std::vector<PlatNodeAttribute>& list, uint32_t id, int32_t* status) {
        for (const auto& attribute : list)
            if (attribute.id == id) return attribute.value;
        platMergeStatus(status, kPlatErrorNotFound);
        return 0;
    }
};

class MemoryFilter final : public PlatDeviceFilter {
public:
    std::vector<PlatNodeAttribute> criteria;
    void addCriterion(uint32_t id, const uint32_t* code, int32_t* status) override {
        // A null code adds no criterion, which leaves the filter as broad as it was.
        if (!code) return platMergeStatus(status, kPlatErrorNotFound);
        criteria.push_back({id, *code});
    }
};

class MemoryTree final : public PlatDeviceTree {
public:
    std::vector<MemoryNode*> nodes;  // null entries stand for broken nodes

    void releaseFilter(PlatDeviceFilter** filter) override {
        if (!filter) return;
        delete *filter;
        *filter = nullptr;
    }

    PlatDeviceFilter* createFilter() override { return new MemoryFilter; }

    void findNodes(PlatNodeList* result, uint32_t, PlatDeviceFilter* filter, uint32_t, int32_t* status) override {
        result->count = 0;
        result->nodes = nullptr;
        std::vector<PlatDeviceNode*> found;
        for (MemoryNode* node : nodes) {
            // Null entries bypass the filter and reach the caller, who must check each pointer
            // before using it.
            if (node && !matches(*node, static_cast<MemoryFilter*>(filter))) continue;
            found.push_back(node);
        }
        // The extra slot keeps the requested size above zero: with no matches, one slot is
        // requested and count stays 0. A null array therefore means a failed allocation, not an
        // empty result.
        result->nodes =
            static_cast<PlatDeviceNode**>(platAlloc(sizeof(PlatDeviceNode*) * (found.size() + 1), 0, status));
        if (!result->nodes) return;
        for (size_t i = 0; i < found.size(); ++i) result->nodes[i] = found[i];
        result->count = static_cast<uint32_t>(found.size());
    }

private:
    static bool matches(MemoryNode& node, const MemoryFilter* filter) {
        if (!filter) return true;
        for (const auto& criterion : filter->criteria) {
            int32_t status = 0;
            // The lookup must run before the status test. That test keeps a node without the
            // attribute from matching a criterion of 0, and the local status keeps such a miss out
            // of the caller's.
            if (node.getCodeAttribute(criterion.id, &status) != criterion.value || status < 0) return false;
        }
        return true;
    }
};

MemoryTree& tree() {
    static MemoryTree instance;  // process-wide, never released
    return instance;
}

}  // namespace

PlatDeviceTree* platGetDeviceTree() { return &tree(); }

void platDeviceTreeAddNode(const PlatNodeAttribute* codes, int codeCount, const PlatNodeAttribute* values,
                           int valueCount) {
    auto* node = new MemoryNode;
    node->codes.assign(codes, codes + codeCount);
    node->values.assign(values, values + valueCount);
    tree().nodes.push_back(node);
}

void platDeviceTreeAddNullNode() { tree().nodes.push_back(nullptr); }

void platDeviceTreeClear() {
    for (MemoryNode* node : tree().nodes) delete node;
    tree().nodes.clear();
}
