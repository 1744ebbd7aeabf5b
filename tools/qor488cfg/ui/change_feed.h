// Server-Sent Events for the open pages, fed by the library's change
// callback: each page's stream waits on a condition, so that an open page
// costs no polling.
#ifndef QOR488CFG_UI_CHANGE_FEED_H
#define QOR488CFG_UI_CHANGE_FEED_H

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

class ChangeFeed {
public:
    // From the library's callback thread.
    void changed();
    // Ends every stream (the server is stopping).
    void close();
    // Serves one page's stream until it goes away or the feed closes. Each
    // holds a thread of the server's pool: past a few, a page is told to
    // try again later, so that the rest of the pool still answers.
    void serve(httplib::Response& response);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t generation_ = 0;
    bool closed_ = false;
    int streams_ = 0;
};

#endif
