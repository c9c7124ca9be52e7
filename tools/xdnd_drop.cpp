// Drops one file on a window through the X drag-and-drop protocol, as a
// file manager does: the window tests use it to give the program a real
// drop. A test tool, not part of the program.
//
//   xdnd_drop WINDOW X Y PATH     (WINDOW as xdotool prints it; X, Y inside it)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Plays the source side of one drag: it announces a file, waits for the target to accept, drops,
// and hands over the data when asked. Send carries the protocol messages, while FileUri prepares
// the text that is served through the selection. The selection must have its owner before the
// drop, since the target fetches the data from that owner. One event loop then handles acceptance,
// data requests and completion until a deadline.
struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, copy, uriList;
};

void Send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    // Format 32 means five items held in C longs, even where a long has 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    // Flushing sends the message now rather than leaving it in Xlib's output buffer.
    XFlush(d);
}

// Everything outside the unreserved characters is percent-encoded.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    // Unsigned bytes keep isalnum within its valid range and make UTF-8 bytes print as two hex
    // digits.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    // A text/uri-list ends each line with CR LF, even a single one.
    return uri + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW X Y PATH\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xdnd_drop: no display\n");
        return 1;
    }
    // Base 0 accepts both decimal and 0x-prefixed window numbers.
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const std::string data = FileUri(argv[4]);
    Atoms a{XInternAtom(d, "XdndAware", False),    XInternAtom(d, "XdndEnter", False),
            XInternAtom(d, "XdndPosition", False), XInternAtom(d, "XdndStatus", False),
            XInternAtom(d, "XdndDrop", False),     XInternAtom(d, "XdndFinished", False),
            XInternAtom(d, "XdndSelection", False), XInternAtom(d, "XdndActionCopy", False),
            XInternAtom(d, "text/uri-list", False)};

    // The version the window speaks, from its XdndAware property.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, rest = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(d, target, a.aware, 0, 1, False, AnyPropertyType, &type, &format, &items, &rest, &value) !=
            Success ||
        items == 0) {
        std::fprintf(stderr, "xdnd_drop: the window takes no drops\n");
        return 1;
    }
    // Xlib returns format 32 items as longs, hence the Atom pointer. The lower of the two versions
    // is used, so a window announcing 3 gets 3, and one announcing 6 gets 5.
    const long version = std::min<long>(5, *reinterpret_cast<Atom*>(value));
    XFree(value);

    const Window root = DefaultRootWindow(d);
    // This window is never mapped; it gives the target an address for its replies and owns the
    // selection.
    const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, a.selection, source, CurrentTime);
    int rootX = 0, rootY = 0;
    Window child;
    // The position message needs root coordinates, while the arguments are relative to the target.
    XTranslateCoordinates(d, target, root, x, y, &rootX, &rootY, &child);

    // The version sits in the top byte. Bit 0 stays clear because the one offered type fits in the
    // message's three type slots.
    Send(d, target, a.enter, static_cast<long>(source), version << 24, static_cast<long>(a.uriList), 0, 0);
    // Root x goes in the high 16 bits and y in the low ones: (100, 50) becomes 6553650.
    Send(d, target, a.position, static_cast<long>(source), 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
         static_cast<long>(a.copy));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool dropped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent would block beyond the deadline, so it is called only with an event queued;
        // otherwise the loop sleeps for at most 50 ms.
        if (!XPending(d)) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        // A target may send several status messages, but only the first acceptance triggers the
        // drop.
        if (e.type == ClientMessage && e.xclient.message_type == a.status && !dropped) {
            // Bit 0 of the second item says whether the target accepts a drop at this position.
            if (!(e.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "xdnd_drop: the window refused the drop\n");
                return 1;
            }
            Send(d, target, a.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // None tells the requestor that the conversion failed, and it stays for any type but
            // the URI list.
            reply.xselection.property = None;
            if (r.target == a.uriList) {
                // The data must be on the requestor's window before the notification goes out, as
                // that tells it to read the property.
                XChangeProperty(d, r.requestor, r.property, a.uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                reply.xselection.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
            // The connection stays open until the target has finished, since closing it destroys
            // the source window and ends the selection ownership.
            XCloseDisplay(d);
            return 0;
        }
    }
    std::fprintf(stderr, "xdnd_drop: no answer from the window\n");
    return 1;
}
