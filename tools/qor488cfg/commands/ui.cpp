// ui: the configuration as a page in the browser, served on the loopback
// interface only, until Ctrl+C or the page's Quit.
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "ui/ui_server.h"

namespace {

class Ui final : public Command {
public:
    explicit Ui(CLI::App& node) {
        node.add_option("--port", options_.port, "listen on port N of 127.0.0.1 (and ::1); default: a free one")
            ->type_name("N")
            ->transform(decimalIn(0, 65535));
        node.add_flag("--no-browser", noBrowser_, "print the page's address only; open no browser");
    }

    Needs needs() const override { return Needs::Library; }

    int run(CommandContext& context) override {
        // The page asks for the lock briefly and tries again: --timeout does not apply.
        options_.openBrowser = !noBrowser_;
        return serveUi(context.library, options_);
    }

private:
    UiOptions options_;
    bool noBrowser_ = false;
};

}  // namespace

void setupUi(CommandRegistry& registry) {
    registry.add<Ui>(registry.app(), "ui",
                     "the configuration as a page in the browser, on this machine only (ssh -L for another)");
}
