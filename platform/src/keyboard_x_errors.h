#pragma once
// The X connections the keyboard opens, watched for what the X server
// refuses and for the server going away, so that neither ends the program.
//
// Xlib reports an error of any request through one handler for the whole
// process, whose default ends the program, and a broken connection through
// another, which ends it too. The first watched connection installs
// handlers of ours for both, once: an error on a watched connection is
// counted for it, and a watched connection that breaks is marked lost, and
// Xlib is let go on (its calls on that connection then fail at once). On
// any other connection (Qt's own Xlib connection, a test's) an error goes to
// the handler that was in force before ours, or, where that was Xlib's
// default, is written to standard error; a broken one goes to the handler
// before ours. Where that handler passes it back to ours (it took ours as
// the one before it), the chain ends there: the error is written to
// standard error once, and the two never call each other without end.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace platform::x11 {

// What the X server refused: its error code and the request it refused.
struct XRefusal {
    unsigned char errorCode = 0;
    unsigned char requestCode = 0;  // the major opcode
    unsigned char minorCode = 0;    // an extension's request
};

class WatchedConnection {
public:
    // Watches `display` (open) until this is destroyed; installs the
    // handlers, again where someone has replaced them since.
    explicit WatchedConnection(Display* display);
    // Call after the display is closed: errors that closing it brings are
    // still caught.
    ~WatchedConnection();
    WatchedConnection(const WatchedConnection&) = delete;
    WatchedConnection& operator=(const WatchedConnection&) = delete;

    // Errors the server has sent on the connection so far. A caller notes
    // the count, makes its requests, syncs (XSync), and compares.
    std::uint64_t errors() const;
    // The last of them, in words: "BadValue (integer parameter out of range
    // for operation) for request XKEYBOARD SetMap". Empty before any. Makes
    // no Xlib call.
    std::string lastError() const;
    // Whether the connection broke (the server went away). A lost
    // connection is never to be used again, not even to close it: Xlib
    // keeps its lock held by the thread whose call found it broken, and a
    // call from any other thread would wait for ever.
    bool lost() const;

private:
    Display* display_;
};

}  // namespace platform::x11
