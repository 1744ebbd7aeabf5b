// The device tree: the process-wide view of the hardware present. On this
// platform it is an in-memory tree, empty unless a test (or a hardware
// enumerator) adds nodes with their attributes.
#ifndef QOR488CONFIG_PLATFORM_DEVICE_TREE_H
#define QOR488CONFIG_PLATFORM_DEVICE_TREE_H

#include <cstdint>

// Attribute ids used by the hardware lookup.
constexpr uint32_t kPlatAttrClass = 0;         // code: device class, 'gpib'
constexpr uint32_t kPlatAttrBusKind = 1;       // code: ' pci', ' usb', ' 802'
constexpr uint32_t kPlatAttrProductId = 2;     // value
constexpr uint32_t kPlatAttrParentBus = 3;     // code on USB nodes; value: serial number
constexpr uint32_t kPlatAttrInterfaceIndex = 21;  // value on USB nodes

class PlatDeviceNode {
public:
    virtual ~PlatDeviceNode() = default;
    virtual uint32_t getCodeAttribute(uint32_t id, int32_t* status) = 0;
    virtual uint32_t getValueAttribute(uint32_t id, int32_t* status) = 0;
};

class PlatDeviceFilter {
public:
    virtual ~PlatDeviceFilter() = default;
    // Nodes must carry code attribute `id` equal to *code.
    virtual void addCriterion(uint32_t id, const uint32_t* code, int32_t* status) = 0;
};

struct PlatNodeList {
    uint32_t count;
    PlatDeviceNode** nodes;  // freed by the caller with platFree
};

class PlatDeviceTree {
public:
    virtual ~PlatDeviceTree() = default;
    virtual void releaseFilter(PlatDeviceFilter** filter) = 0;
    virtual PlatDeviceFilter* createFilter() = 0;
    virtual void findNodes(PlatNodeList* result, uint32_t kind, PlatDeviceFilter* filter, uint32_t flags,
                           int32_t* status) = 0;
};

PlatDeviceTree* platGetDeviceTree();

// Test and enumerator hooks. A node is given by its code and value
// attributes; a null node can be added to exercise the lookup's checks.
struct PlatNodeAttribute {
    uint32_t id;
    uint32_t value;
};
void platDeviceTreeAddNode(const PlatNodeAttribute* codes, int codeCount, const PlatNodeAttribute* values,
                           int valueCount);
void platDeviceTreeAddNullNode();
void platDeviceTreeClear();

#endif
