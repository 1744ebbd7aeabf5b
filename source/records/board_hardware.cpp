// The hardware lookup: does the device tree hold the board this record
// configures? A match sets hardwareVendor; nothing else is ever reported.
#include "platform/device_tree.h"
#include "platform/plat_memory.h"
#include "records/board_section.h"
#include "records/hardware_table.h"

namespace {

struct Candidate {
    uint32_t vendor = 0;
    uint8_t boardType = 0xFF;
    uint8_t compatibleType = 0xFF;
    uint32_t serial = 0;
};

struct NodeArrayGuard {
    PlatNodeList& list;
    ~NodeArrayGuard() { platFree(list.nodes); }
};

const tHardwareType* findRow(uint32_t busKind, uint32_t productId) {
    for (const tHardwareType& row : HardwareTypeTable)
        if (row.busKind == busKind && row.productId == productId) return &row;
    return nullptr;
}

// The candidate a node stands for; `status` carries over between nodes.
Candidate candidateOf(PlatDeviceNode* node, int32_t* status) {
    Candidate candidate;
    if (*status < 0) return candidate;
    if (!node) {
        *status = QOR488CONFIG_ERROR_NULL_POINTER;
        return candidate;
    }
    uint32_t busKind = node->getCodeAttribute(kPlatAttrBusKind, status);
    uint32_t productId = node->getValueAttribute(kPlatAttrProductId, status);
    if (*status < 0) return candidate;
    if (busKind == kBusUsb) {
        // A USB node is taken only as the device itself, not as one of its
        // further interfaces.
        uint32_t parentBus = node->getCodeAttribute(kPlatAttrParentBus, status);
        uint32_t interfaceIndex = node->getValueAttribute(kPlatAttrInterfaceIndex, status);
        if (*status < 0 || parentBus == busKind || interfaceIndex != 0) return candidate;
    }
    const tHardwareType* row = findRow(busKind, productId);
    if (!row) return candidate;
    candidate.vendor = row->vendorCode;
    candidate.boardType = row->boardType;
    candidate.compatibleType = row->compatibleType;
    if (row->boardType != 0xFF) candidate.serial = node->getValueAttribute(kPlatAttrParentBus, status);
    return candidate;
}

}  // namespace

void LookUpBoardHardware(tBoardConfig* record) {
    int32_t status = 0;
    PlatDeviceTree* tree = platGetDeviceTree();
    PlatDeviceFilter* filter = tree->createFilter();
    const uint32_t gpib = kClassGpib;
    if (filter) filter->addCriterion(kPlatAttrClass, &gpib, &status);
    PlatNodeList list = {0, nullptr};
    tree->findNodes(&list, 4, filter, 0, &status);
    tree->releaseFilter(&filter);
    NodeArrayGuard guard{list};
    for (uint32_t i = 0; i < list.count; ++i) {
        Candidate candidate = candidateOf(list.nodes[i], &status);
        if (record->boardType == candidate.boardType && record->compatibleType == candidate.compatibleType &&
            record->serialNumber == candidate.serial) {
            record->hardwareVendor = candidate.vendor;
            return;
        }
    }
}
