// What every request passes before it is routed: it names this server as
// its Host (no DNS rebinding), it carries the session cookie (or the
// one-time token, traded once for it), and when it changes anything it
// comes from the page itself (its Origin and a header no form of another
// site can send). Anything else is answered here and never routed.
#ifndef QOR488CFG_UI_SECURITY_GATE_H
#define QOR488CFG_UI_SECURITY_GATE_H

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The header the page's own requests carry.
constexpr const char* kPageRequestHeader = "X-Qor488cfg-Request";

class SecurityGate {
public:
    SecurityGate(int port, std::string token, std::string session);

    // The address the page is first opened at.
    std::string firstAddress() const;
    // Called once, when the token has been traded.
    void onTokenTraded(std::function<void()> traded) { traded_ = std::move(traded); }

    // True when the request was answered (refused, or the token traded).
    bool answered(const httplib::Request& request, httplib::Response& response);

    // The headers every response carries.
    static httplib::Headers responseHeaders();

private:
    bool knownHost(const std::string& host) const;
    bool ownOrigin(const std::string& origin) const;
    bool hasSession(const httplib::Request& request) const;
    bool tradeToken(const httplib::Request& request, httplib::Response& response);

    int port_;
    std::string cookieName_;
    std::vector<std::string> hosts_;
    std::mutex mutex_;  // the token is traded once, whichever thread asks first
    std::string token_;
    std::string session_;
    std::function<void()> traded_;
};

#endif
