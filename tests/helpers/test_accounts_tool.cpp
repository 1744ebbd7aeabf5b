// Prints the test accounts (making them the first time), for tests in
// other languages: "group NAME", "member NAME", "outsider NAME"; exit 77
// with the reason when they cannot be had.
#include "helpers/test_accounts.h"

#include <cstdio>

int main() {
    std::string reason;
    const TestAccounts* accounts = testAccounts(&reason);
    if (!accounts) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 77;
    }
    std::printf("group %s\nmember %s\noutsider %s\n", accounts->group.c_str(), accounts->member.name.c_str(),
                accounts->outsider.name.c_str());
    return 0;
}
