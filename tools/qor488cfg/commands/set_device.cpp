// set device N KEY=VALUE...: changes a device template [DEVn].
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/expected_values.h"
#include "core/record_keys.h"
#include "core/record_readback.h"
#include "core/section_text.h"

namespace {

// Works on its own copy of the stored record: reads it, compares it with the values the caller
// expected, edits it, checks that it would read back, and only then hands it to the ChangeSet.
// Each refusal comes before setDevice, so a refused edit stores nothing.
class SetDevice final : public Command {
public:
    explicit SetDevice(CLI::App& node) {
        deviceNumberOperand(node, device_);
        editsOperand(node, edits_);
        expectOption(node, expected_);
        commitFlags(node, commit_);
    }

    // run uses context.changes without a null test, so it depends on this value.
    Needs needs() const override { return Needs::ChangeSet; }
    CommitOptions commitOptions() const override { return commit_; }

    int run(CommandContext& context) override {
        uint8_t device = static_cast<uint8_t>(device_);
        int32_t status = 0;
        // A missing or incomplete section starts from the defaults it was read into.
        tDeviceConfig record;
        context.library.deviceById(device, &record, &status);
        // This has to come before applyEdits; afterwards the command's own edits would count as
        // changes since the read.
        std::string error = changedSinceRead(deviceSectionKeys(), &record, expected_);
        if (!error.empty()) return refuseEdit(bracketed(SectionKind::Device, device) + kChangedSinceRead + error);
        if (!applyEdits(deviceSectionKeys(), edits_, &record, sizeof record, error)) return refuseEdit(error);
        error = deviceReadBackProblem(device, record);
        if (!error.empty()) return refuseEdit(bracketed(SectionKind::Device, device) + ": " + error);
        // On success the record is also in the ChangeSet's copy, if it loaded one. finish compares
        // that copy with the content first read, and commits, shows a diff for a dry run, or
        // writes nothing when the section is unchanged.
        status = context.changes->setDevice(device, record);
        if (status != 0) return reportStatus("set device", status);
        return context.changes->finish();
    }

private:
    long device_ = 0;
    std::vector<std::string> edits_;
    std::vector<std::string> expected_;
    CommitOptions commit_;
};

}  // namespace

void setupSetDevice(CommandRegistry& registry, CLI::App& set) {
    registry.add<SetDevice>(set, "device", "change a device template [DEVn]");
}
