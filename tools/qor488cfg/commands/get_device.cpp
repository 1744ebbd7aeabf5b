// get device DEVICE KEY: one key of a device template alone.
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/device_lookup.h"
#include "core/output.h"
#include "core/section_text.h"

namespace {

// Prints one key of a device template chosen by number or by DeviceName. loadDevice settles which
// template is meant and fills the record, and its nonzero code ends the run before printKey is
// reached.
class GetDevice final : public Command {
public:
    explicit GetDevice(CLI::App& node) {
        deviceOperand(node, device_);
        keyOperand(node, key_);
    }

    Needs needs() const override { return Needs::Lock; }

    int run(CommandContext& context) override {
        tDeviceConfig record;
        if (int failed = loadDevice(context.library, device_, record)) return failed;
        // The section is named from the loaded record's index, since device_ may hold a name
        // instead of a number.
        return printKey(context.global.json, key_, sectionText(SectionKind::Device, record.deviceIndex),
                        deviceSectionKeys(), &record);
    }

private:
    std::string device_;
    std::string key_;
};

}  // namespace

void setupGetDevice(CommandRegistry& registry, CLI::App& get) {
    registry.add<GetDevice>(get, "device", "a key of a device template, by number or DeviceName");
}
