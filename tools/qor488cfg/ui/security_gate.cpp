/*
 * Decides for each request whether it is answered here or goes on to a route. answered checks in a
 * fixed order: the Host header, a token in the query, the session cookie and, for methods other
 * than GET and HEAD, the Origin and the page's own header. A matching token is cleared and
 * exchanged for the session value in a cookie, which later requests are checked against. The trade
 * alone takes the mutex, because token_ is what changes while requests are running.
 */
#include "ui/security_gate.h"

#include "ui/session_keys.h"

namespace {

void refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(why + "\n", "text/plain; charset=utf-8");
}

// The value of one cookie in a Cookie header, empty when it is not there.
std::string cookieValue(const std::string& header, const std::string& name) {
    // Walks the header from one semicolon to the next. In "a=1; b=2" the second pair is " b=2", so
    // leading spaces are skipped first. The "=" is compared along with the name, so that
    // qor488cfg-80 does not match a cookie named qor488cfg-8080.
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(at, end - at);
        size_t start = pair.find_first_not_of(' ');
        if (start != std::string::npos && pair.compare(start, name.size() + 1, name + "=") == 0)
            return pair.substr(start + name.size() + 1);
        at = end + 1;
    }
    return "";
}

bool changesNothing(const std::string& method) { return method == "GET" || method == "HEAD"; }

}  // namespace

SecurityGate::SecurityGate(int port, std::string token, std::string session)
    : port_(port), token_(std::move(token)), session_(std::move(session)) {
    // Browsers do not keep cookies apart by port: the name does.
    cookieName_ = "qor488cfg-" + std::to_string(port);
    std::string suffix = ":" + std::to_string(port);
    hosts_ = {"127.0.0.1" + suffix, "[::1]" + suffix, "localhost" + suffix};
}

// To be called before the trade: afterwards token_ is empty and the address would carry no token.
std::string SecurityGate::firstAddress() const {
    return "http://" + hosts_.front() + "/?token=" + token_;
}

httplib::Headers SecurityGate::responseHeaders() {
    return {{"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
            {"X-Frame-Options", "DENY"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"},
            {"Cross-Origin-Opener-Policy", "same-origin"},
            {"Cross-Origin-Resource-Policy", "same-origin"}};
}

// The whole text has to match, port included: on port 8080, "localhost:8080" is known and plain
// "localhost" is not.
bool SecurityGate::knownHost(const std::string& host) const {
    for (const std::string& known : hosts_)
        if (host == known) return true;
    return false;
}

// A request without an Origin header reads as an empty text here, which equals no entry, so a
// change without an Origin is refused.
bool SecurityGate::ownOrigin(const std::string& origin) const {
    for (const std::string& known : hosts_)
        if (origin == "http://" + known) return true;
    return false;
}

bool SecurityGate::hasSession(const httplib::Request& request) const {
    return sameKey(cookieValue(request.get_header_value("Cookie"), cookieName_), session_);
}

bool SecurityGate::tradeToken(const httplib::Request& request, httplib::Response& response) {
    std::string offered = request.get_param_value("token");
    std::lock_guard<std::mutex> hold(mutex_);
    if (token_.empty() || !sameKey(offered, token_)) {
        refuse(response, 403, "this address's token is not good (it is good for one opening only): "
                              "run qor488cfg ui again for a new address");
        return true;
    }
    token_.clear();
    response.status = 303;
    // The address bar loses the token: what is bookmarked or shared is the
    // page without it.
    response.set_header("Location", request.path);
    response.set_header("Set-Cookie", cookieName_ + "=" + session_ + "; Path=/; HttpOnly; SameSite=Strict");
    // Runs with mutex_ still held, so the callback must not lead to another trade on the same
    // thread.
    if (traded_) traded_();
    return true;
}

bool SecurityGate::answered(const httplib::Request& request, httplib::Response& response) {
    if (!knownHost(request.get_header_value("Host"))) {
        refuse(response, 421, "this server answers only for 127.0.0.1:" + std::to_string(port_) + ", [::1]:" +
                                  std::to_string(port_) + " and localhost:" + std::to_string(port_));
        return true;
    }
    // Only GET and HEAD can trade a token; on a POST the parameter is ignored and the session
    // cookie decides.
    if (changesNothing(request.method) && request.has_param("token")) {
        // An address opened again (from the history) in a page that has its
        // cookie leads to the view; else the token is traded, once.
        if (!hasSession(request)) return tradeToken(request, response);
        response.status = 303;
        response.set_header("Location", request.path);
        return true;
    }
    if (!hasSession(request)) {
        refuse(response, 401, "open the page at the address qor488cfg ui printed");
        return true;
    }
    if (!changesNothing(request.method) &&
        (!ownOrigin(request.get_header_value("Origin")) || request.get_header_value(kPageRequestHeader) != "1")) {
        refuse(response, 403, "a change is taken only from the page itself; nothing was written");
        return true;
    }
    return false;
}
