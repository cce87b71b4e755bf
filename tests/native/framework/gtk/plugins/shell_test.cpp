/*
 * Runs addresses through the check made before something is opened outside the program, and
 * compares both the verdict and the refusal text.
 */
#include "framework/plugins/shell.h"

#include <gtest/gtest.h>

namespace {

TEST(Shell, OpensOnlyWebMailAndTelephoneAddresses)
{
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        { "https://halvorn-kav.example.com/t/bug", true },
        { "HTTP://example.org", true },
        { "mailto:someone@example.org", true },
        { "tel:+861234", true },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "smb://host/share", false },
        { "https://", false },
        { "http:/relative", false },
        { "mailto:", false },
        { "https://example.org/\nsecond", false },
        { "", false },
        { ":nothing", false },
        { "app://localhost/index.html", false },
    };
    for (const auto& c : cases) {
        auto r = framework::plugins::check_shell_address(c.address);
        EXPECT_EQ(r.ok(), c.allowed) << c.address;
        if (!r.ok()) {
            EXPECT_EQ(r.error(),
                std::string("refused to open ") + c.address
                    + ": only http, https, mailto and tel addresses may be opened");
        }
    }
}

}
