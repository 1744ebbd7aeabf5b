#include "ui/change_feed.h"

#include <chrono>
#include <string>

namespace {

// A comment line now and then tells a stream whose page has gone from one
// that is only quiet; once a minute costs nothing.
constexpr auto kKeepAlive = std::chrono::seconds(60);
// Below the server's pool of threads (at least 8).
constexpr int kMostStreams = 4;

}  // namespace

void ChangeFeed::changed() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++generation_;
    wake_.notify_all();
}

void ChangeFeed::close() {
    std::lock_guard<std::mutex> hold(mutex_);
    closed_ = true;
    wake_.notify_all();
}

void ChangeFeed::serve(httplib::Response& response) {
    uint64_t seen;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (streams_ == kMostStreams) {
            response.status = 503;
            response.set_content("too many pages are open; close one", "text/plain; charset=utf-8");
            return;
        }
        ++streams_;
        seen = generation_;
    }
    response.set_header("X-Accel-Buffering", "no");
    bool opened = false;
    response.set_chunked_content_provider("text/event-stream", [this, seen, opened](size_t, httplib::DataSink& sink) mutable {
        std::string event;
        if (!opened) {
            // The page learns it is connected, and to come back soon when cut off.
            opened = true;
            event = "retry: 1000\n: open\n\n";
            return sink.write(event.data(), event.size());
        }
        {
            std::unique_lock<std::mutex> hold(mutex_);
            wake_.wait_for(hold, kKeepAlive, [&] { return closed_ || generation_ != seen; });
            if (closed_) {
                sink.done();
                return true;
            }
            event = generation_ != seen ? "event: changed\ndata: " + std::to_string(generation_) + "\n\n"
                                        : ": still here\n\n";
            seen = generation_;
        }
        return sink.write(event.data(), event.size());
    }, [this](bool) {
        std::lock_guard<std::mutex> hold(mutex_);
        --streams_;
    });
}
