// show device DEVICE: one device template, key by key.
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/device_lookup.h"
#include "core/output.h"
#include "core/section_text.h"
#include "core/output_writer.h"

namespace {

class ShowDevice final : public Command {
public:
    explicit ShowDevice(CLI::App& node) { deviceOperand(node, device_); }

    // The lookup in run takes no lock itself and relies on this one.
    Needs needs() const override { return Needs::Lock; }

    int run(CommandContext& context) override {
        tDeviceConfig record;
        if (int failed = loadDevice(context.library, device_, record)) return failed;
        // Both forms number the template from record.deviceIndex, not from device_, which may hold
        // a name: template 3 asked for by its DeviceName still shows as "device": 3 in JSON.
        if (context.global.json)
            printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"device\": " +
                      std::to_string(record.deviceIndex) + ", \"keys\": " + recordJson(deviceSectionKeys(), &record) +
                      "}");
        else
            printRecord(bracketed(SectionKind::Device, record.deviceIndex), recordTexts(deviceSectionKeys(), &record));
        return kExitOk;
    }

private:
    // Kept as text because it may be a number or a DeviceName; loadDevice resolves it.
    std::string device_;
};

}  // namespace

void setupShowDevice(CommandRegistry& registry, CLI::App& show) {
    registry.add<ShowDevice>(show, "device", "one device template [DEVn], by number or DeviceName");
}
