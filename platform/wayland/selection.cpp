// The selection, for a paste: the data offers the compositor announces, the
// text type each has, and reading the selection's text from its owner.
#include "wayland/client.h"

#include "machine/keyboard.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace wayland {

namespace {

// Compositor events fill client.offers and client.selection, and paste() reads from them. A new
// offer is listed with an empty type, its announced types then narrow that to the best text type,
// and a selection event makes one offer current. Offers are destroyed through forget(), which
// keeps the list and the proxies in step. The order of this table is the order of preference, best
// first.
const char *const TEXT_TYPES[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

void offer_offer(void *, wl_data_offer *offer, const char *mime)
{
    for (Offer &o : client.offers)
        if (o.offer == offer) {
            for (const char *t : TEXT_TYPES) {
                // Checked before the new type at each rank, so a type is replaced only by a better
                // one: with "text/plain" known, "UTF8_STRING" matches first and replaces it; the
                // other way round, this returns.
                if (o.mime == t)
                    return; // the better type is known already
                if (std::strcmp(mime, t) == 0) {
                    o.mime = mime;
                    return;
                }
            }
        }
}
void offer_source_actions(void *, wl_data_offer *, uint32_t) {}
void offer_action(void *, wl_data_offer *, uint32_t) {}
const wl_data_offer_listener offer_listener = {offer_offer, offer_source_actions, offer_action};

void forget(wl_data_offer *offer)
{
    // A null offer is normal here: a selection event carries null when nothing is selected.
    if (!offer)
        return;
    auto &offers = client.offers;
    offers.erase(std::remove_if(offers.begin(), offers.end(), [&](const Offer &o) { return o.offer == offer; }),
                 offers.end());
    wl_data_offer_destroy(offer);
}

void device_data_offer(void *, wl_data_device *, wl_data_offer *offer)
{
    // Listed before its listener is added, since offer_offer finds the entry by its pointer. The
    // type stays empty if no text type is announced, and paste() then does nothing.
    client.offers.push_back({offer, ""});
    wl_data_offer_add_listener(offer, &offer_listener, nullptr);
}
void device_enter(void *, wl_data_device *, uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t, wl_data_offer *offer)
{
    forget(offer); // nothing is dropped onto the window
}
void device_leave(void *, wl_data_device *) {}
void device_motion(void *, wl_data_device *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void device_drop(void *, wl_data_device *) {}
void device_selection(void *, wl_data_device *, wl_data_offer *offer)
{
    // The same offer announced again must not be destroyed while it stays current.
    if (client.selection != offer)
        forget(client.selection);
    client.selection = offer;
}
const wl_data_device_listener device_listener = {device_data_offer, device_enter, device_leave,
                                                 device_motion,     device_drop,  device_selection};

} // namespace

void selection_open()
{
    Client &c = client;
    if (!c.seat || !c.data_manager)
        return;
    c.data_device = wl_data_device_manager_get_data_device(c.data_manager, c.seat);
    wl_data_device_add_listener(c.data_device, &device_listener, nullptr);
}

void selection_drop()
{
    Client &c = client;
    // forget() also takes the selection off the list, so the loop below cannot destroy it twice.
    forget(c.selection);
    c.selection = nullptr;
    while (!c.offers.empty())
        forget(c.offers.back().offer);
    if (c.data_device)
        wl_data_device_destroy(c.data_device);
    c.data_device = nullptr;
}

// Reads the selection's text from its owner (another client, through a
// pipe) and types its first line, as kbd::paste says; a second at most.
void paste()
{
    Client &c = client;
    auto it = std::find_if(c.offers.begin(), c.offers.end(), [&](const Offer &o) { return o.offer == c.selection; });
    if (!c.selection || it == c.offers.end() || it->mime.empty())
        return;
    int fds[2];
    // Non-blocking, so an owner slow to write gives EAGAIN and the wait happens in poll, under the
    // deadline.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wl_data_offer_receive(c.selection, it->mime.c_str(), fds[1]);
    ::close(fds[1]);
    // The request may still sit in the connection's buffer; unsent, the owner would never be asked
    // to write.
    wl_display_flush(c.display);
    std::string text;
    int64_t deadline = now_ms() + 1000;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            text.append(buf, (size_t)n);
            // The first line is all a paste types.
            if (text.find_first_of("\r\n") != std::string::npos || text.size() > 4 * kbd::MAX_PASTE)
                break;
            continue;
        }
        // Zero is end of file, which can come only because our own write end was closed above.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
        int left = (int)(deadline - now_ms());
        pollfd p = {fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
    }
    ::close(fds[0]);
    // After a timeout or read error, whatever arrived is still passed on, possibly an empty
    // string.
    kbd::paste(text.c_str());
}

} // namespace wayland
