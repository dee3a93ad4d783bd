// The AT-SPI2 application (atspi.h): the session bus watched for a screen
// reader, the accessibility bus while one is there, the tree a reader reads
// and the events it asked for.
//
// The tree: the application (root), its frame named by the window's title,
// and in the frame, for each question asked so far, a label and a
// single-line entry both named by the question's label (the entry being
// typed in focused and editable, its text the answer as typed); on the
// closing screen one object holding the closing lines instead, and then the
// failure's text or the "Saved" line, each taking the focus as it appears,
// so that a reader says it.
//
// Everything that comes from a bus is someone else's: strings are cut to a
// bound, lists stop at a bound, an address other than a local socket is
// not connected to, offsets are clamped, and an unknown call is refused by
// sd-bus itself.
#include "atspi/atspi.h"

#include "program/program.h"
#include "reader/reader.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char *ROOT_PATH = "/org/a11y/atspi/accessible/root";
// Common prefix of the object paths, the root's included. The fallback tables registered here with
// sd-bus thus serve the whole tree, and the find functions decide per path whether an object is
// there.
constexpr const char *OBJECTS = "/org/a11y/atspi/accessible";
// Sent with an empty bus name where a reply must hold a reference but there is no object to name;
// see append_ref.
constexpr const char *NULL_PATH = "/org/a11y/atspi/null";
constexpr const char *REGISTRY = "org.a11y.atspi.Registry";
constexpr const char *APP_NAME = "velk_app";
constexpr const char *DEC = "/org/a11y/atspi/registry/deviceeventcontroller";

// How long a key waits for the registry's word, and the bounds on what the
// buses hand over.
constexpr uint64_t KEY_REPLY_USEC = 150000;
// STRING_MAX, ADDRESS_MAX and TEXT_MAX are bytes, not characters. LISTENERS_MAX bounds both the
// list of events asked for and the count of key listeners.
constexpr size_t STRING_MAX = 256, ADDRESS_MAX = 4096, LISTENERS_MAX = 512, TEXT_MAX = 65536;

// The objects, by number; the path's last part is its name.
enum Id { APP, FRAME, LABEL0, ENTRY0 = LABEL0 + program::ANSWERS, CLOSING = ENTRY0 + program::ANSWERS, FAILURE, SAVED, COUNT };

// AT-SPI2's numbers (atspi-constants.h).
enum Role : uint32_t { ROLE_FRAME = 23, ROLE_LABEL = 29, ROLE_APPLICATION = 75, ROLE_ENTRY = 79 };
// These are bit positions, not masks: states_of shifts 1 by them into a 64-bit set, which
// append_states then splits into two 32-bit words.
enum State : uint32_t {
    ACTIVE = 1, EDITABLE = 7, ENABLED = 8, FOCUSABLE = 11, FOCUSED = 12, MULTI_LINE = 17, RESIZABLE = 21,
    SENSITIVE = 24, SHOWING = 25, SINGLE_LINE = 26, VISIBLE = 30, READ_ONLY = 43,
};
// The two ends of one pair: a label is LABEL_FOR its entry, and the entry is LABELLED_BY its
// label.
enum Relation : uint32_t { LABEL_FOR = 1, LABELLED_BY = 2 };

// An object as the buses name it: the owner's bus name and the object's path there.
struct Ref {
    std::string bus, path;
};

// The one shared state of the client. The connection part is reset by disconnect(), while title,
// labels and answers outlive a connection, so that a reader started late still finds every
// question asked so far.
struct Bus {
    sd_bus *session = nullptr, *a11y = nullptr;
    bool wanted = false;            // the session says a screen reader is on
    bool ready = false;             // the accessibility bus knows our name
    std::string title = program::TITLE;
    bool focused = true;
    Ref parent{REGISTRY, ROOT_PATH}; // the registry's root, once embedded
    // Written from outside through the Id property and only handed back by get_id; nothing else
    // here depends on it.
    int32_t app_id = 0;
    // The events listeners asked for, normalised ("object:statechanged:focused");
    // until the registry says, every event is sent.
    std::vector<std::string> listened;
    // Set by the reply to GetRegisteredEvents. While it is false, wanted() lets every event
    // through, so none is lost before the list has come.
    bool listened_known = false;
    // Above zero, and with the bus ready, keys are offered to the registry before the program gets
    // them; see wants_keys().
    int key_listeners = 0;
    bool registry_slow = false;     // a key's reply came late: keys no longer wait
    int focus = -1;                 // the object holding the focus
    // What the program drew, by question: the labels and the answers as typed.
    std::string labels[program::ANSWERS];
    // Kept in the program's own bytes, whose count serves directly as a character offset in
    // heard(); reader::utf8 converts them on the way out. Labels are handed out as they are.
    std::string answers[program::ANSWERS];
} b;

// A null string gives an empty one. The bound is applied after the copy and counts bytes.
std::string cut(const char *s)
{
    std::string out = s ? s : "";
    if (out.size() > STRING_MAX)
        out.resize(STRING_MAX);
    return out;
}

// --- the tree ---------------------------------------------------------------

const reader::Screen &screen() { return reader::screen(); }
bool closing() { return !screen().closing.empty(); }
// The question number counts from 0, so question 2 means three label and entry pairs. The closing
// screen has none, which makes all labels and entries cease to exist at once.
int questions() { return closing() ? 0 : std::min(screen().question + 1, (int)program::ANSWERS); }

// Existence is worked out from the screen at the time of the call, so there is no list of objects
// to keep in step. An id outside the known ones, such as -1, does not exist.
bool exists(int id)
{
    if (id == APP || id == FRAME)
        return true;
    if (id >= LABEL0 && id < ENTRY0)
        return id - LABEL0 < questions();
    if (id >= ENTRY0 && id < CLOSING)
        return id - ENTRY0 < questions();
    if (id == CLOSING)
        return closing();
    if (id == FAILURE)
        return !screen().failure.empty();
    if (id == SAVED)
        return !screen().saved.empty();
    return false;
}

// The frame's order is label 0, entry 0, label 1, entry 1 and so on, so question q sits at 2q and
// 2q+1. The removal events in heard() compute their positions from this order. An id of -1 has no
// children.
std::vector<int> children(int id)
{
    std::vector<int> out;
    if (id == APP)
        out.push_back(FRAME);
    if (id != FRAME)
        return out;
    for (int q = 0; q < questions(); q++) {
        out.push_back(LABEL0 + q);
        out.push_back(ENTRY0 + q);
    }
    for (int o : {CLOSING, FAILURE, SAVED})
        if (exists(o))
            out.push_back(o);
    return out;
}

// The tree is two levels deep: whatever is neither the root nor the frame is a child of the frame.
int parent_of(int id) { return id == APP ? -1 : id == FRAME ? APP : FRAME; }

// Gives -1 for the root and for an object not on the screen now, so a position has to be asked
// while the object is still there.
int index_in_parent(int id)
{
    if (id == APP)
        return -1;
    std::vector<int> siblings = children(parent_of(id));
    auto at = std::find(siblings.begin(), siblings.end(), id);
    return at == siblings.end() ? -1 : (int)(at - siblings.begin());
}

// Works from the number alone, without asking whether the object exists, so that events can still
// name one that has just left the screen.
std::string path_of(int id)
{
    if (id == APP)
        return ROOT_PATH;
    std::string p = std::string(OBJECTS) + "/";
    if (id == FRAME)
        return p + "frame";
    if (id >= LABEL0 && id < ENTRY0)
        return p + "label" + std::to_string(id - LABEL0);
    if (id >= ENTRY0 && id < CLOSING)
        return p + "entry" + std::to_string(id - ENTRY0);
    return p + (id == CLOSING ? "closing" : id == FAILURE ? "failure" : "saved");
}

// The inverse of path_of, found by building and comparing each path. A path that is well formed
// but names an object not shown gives -1, so a reader holding on to an old entry is refused.
int id_of(const char *path)
{
    for (int id = 0; id < COUNT; id++)
        if (path_of(id) == path)
            return exists(id) ? id : -1;
    return -1;
}

bool is_entry(int id) { return id >= ENTRY0 && id < CLOSING; }
bool is_label(int id) { return id >= LABEL0 && id < ENTRY0; }
// The last question asked is the one being typed in; -1 on the closing screen or before a
// question.
int current_entry() { return questions() > 0 ? ENTRY0 + questions() - 1 : -1; }

// Where the focus is: the newest of the saved line, the failure, the
// closing lines, the entry being typed in.
int focus_target()
{
    // Newest first, since these objects stay on the screen together: once the saved line is there,
    // it takes the focus although the closing lines still exist.
    for (int id : {SAVED, FAILURE, CLOSING})
        if (exists(id))
            return id;
    return current_entry();
}

std::string without_last_newline(std::string s)
{
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// An object's text, UTF-8.
std::string text_of(int id)
{
    if (is_entry(id))
        return reader::utf8(b.answers[id - ENTRY0]);
    if (is_label(id))
        return b.labels[id - LABEL0];
    if (id == CLOSING)
        return without_last_newline(screen().closing);
    if (id == FAILURE)
        return without_last_newline(screen().failure);
    if (id == SAVED)
        return without_last_newline(screen().saved);
    return "";
}

// An entry is named by its question, not by its contents. The other text objects are named by what
// they say, with line breaks turned into spaces so that the name is a single line.
std::string name_of(int id)
{
    if (id == APP)
        return APP_NAME;
    if (id == FRAME)
        return b.title;
    if (is_entry(id))
        return b.labels[id - ENTRY0];
    std::string t = text_of(id);
    std::replace(t.begin(), t.end(), '\n', ' ');
    return t;
}

uint32_t role_of(int id)
{
    if (id == APP)
        return ROLE_APPLICATION;
    if (id == FRAME)
        return ROLE_FRAME;
    return is_entry(id) ? ROLE_ENTRY : ROLE_LABEL;
}

const char *role_name(int id)
{
    switch (role_of(id)) {
    case ROLE_APPLICATION: return "application";
    case ROLE_FRAME: return "frame";
    case ROLE_ENTRY: return "entry";
    default: return "label";
    }
}

// The set is computed on request from the screen and the window's focus. The root reports no
// states, and labels stop at the four common ones, as they cannot take the focus.
uint64_t states_of(int id)
{
    auto bit = [](uint32_t s) { return (uint64_t)1 << s; };
    if (id == APP)
        return 0;
    uint64_t st = bit(ENABLED) | bit(SENSITIVE) | bit(SHOWING) | bit(VISIBLE);
    if (id == FRAME)
        return st | bit(RESIZABLE) | (b.focused ? bit(ACTIVE) : 0);
    if (is_label(id))
        return st;
    st |= bit(FOCUSABLE);
    // The same rule as follow_focus() uses, so the state a reader asks for agrees with the focus
    // events it was sent.
    if (b.focused && id == focus_target())
        st |= bit(FOCUSED);
    // Only the newest entry can still be typed in; earlier answers remain readable but are marked
    // read-only.
    if (is_entry(id))
        return st | bit(SINGLE_LINE) | (id == current_entry() ? bit(EDITABLE) : bit(READ_ONLY));
    return st | bit(MULTI_LINE) | bit(READ_ONLY);
}

// True for -1 as well, so a caller with an unchecked id has to test that first, as find_text does.
bool has_text(int id) { return id != APP && id != FRAME; }

// Has to agree with the find functions, which decide where each interface really answers:
// Component everywhere but on the root, Text on neither root nor frame.
std::vector<const char *> interfaces_of(int id)
{
    std::vector<const char *> out = {"org.a11y.atspi.Accessible"};
    if (id == APP)
        out.push_back("org.a11y.atspi.Application");
    else
        out.push_back("org.a11y.atspi.Component");
    if (has_text(id))
        out.push_back("org.a11y.atspi.Text");
    return out;
}

// --- UTF-8 by characters -------------------------------------------------------

// Code point starts of s, and its length as the last entry.
std::vector<size_t> starts(const std::string &s)
{
    // Bytes of the form 10xxxxxx continue a character and are passed over. For the three bytes C3
    // A9 31 the result is 0, 2, 3: two characters, then the length, so the end of character i is
    // at entry i + 1.
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size(); i++)
        if (((unsigned char)s[i] & 0xC0) != 0x80)
            out.push_back(i);
    out.push_back(s.size());
    return out;
}

int length_of(const std::string &s) { return (int)starts(s).size() - 1; }

// The characters from up to, but not including, to. A negative or too large to means the end, and
// a to before from gives an empty string: from 1 to -1 of "abc" is "bc".
std::string chars(const std::string &s, int from, int to)
{
    std::vector<size_t> at = starts(s);
    int n = (int)at.size() - 1;
    if (to < 0 || to > n)
        to = n;
    from = std::clamp(from, 0, n);
    if (to < from)
        to = from;
    return s.substr(at[from], at[to] - at[from]);
}

// The piece of text around offset by a boundary or granularity: a
// character, a word, or else the line.
void piece(const std::string &s, int offset, bool word, bool character, int *from, int *to)
{
    // Offsets count characters, and offset n, just past the last one, is allowed: it is where the
    // caret stands.
    int n = length_of(s);
    offset = std::clamp(offset, 0, n);
    std::vector<size_t> at = starts(s);
    auto ch = [&](int i) { return s[at[i]]; };
    if (character) {
        *from = offset;
        *to = std::min(offset + 1, n);
        return;
    }
    // A line break ends a word too, so both loops below test for it besides the stop character.
    char stop = word ? ' ' : '\n';
    int f = offset, t = offset;
    while (f > 0 && ch(f - 1) != stop && ch(f - 1) != '\n')
        f--;
    while (t < n && ch(t) != stop && ch(t) != '\n')
        t++;
    // The stop character belongs to the piece before it, so pieces follow each other without gaps.
    // In "go on", offset 1 gives 0 to 3, "go " with its space, and offset 3 gives 3 to 5.
    if (t < n)
        t++;
    *from = f;
    *to = t;
}

// --- events ----------------------------------------------------------------------

std::string normalised(const char *event)
{
    // Drops dashes and underscores and lowers the case, so that "object:state-changed:focused" and
    // "Object:StateChanged:Focused" compare equal. Both sides of the comparison in wanted() have
    // to pass through here.
    std::string out;
    for (const char *p = event; *p && out.size() < STRING_MAX; p++)
        if (*p != '-' && *p != '_')
            out += (char)std::tolower((unsigned char)*p);
    return out;
}

// Whether a listener asked for an event "class:major:minor": each part it
// names must match, one it leaves empty matches all.
bool wanted(const char *event)
{
    if (!b.listened_known)
        return true;
    std::string e = normalised(event);
    // Splits at colons into exactly three parts, absent ones left empty and anything from a third
    // colon on dropped. "focus:" becomes "focus" and two empty parts.
    auto parts = [](const std::string &s) {
        std::vector<std::string> p(3);
        size_t i = 0;
        for (char c : s)
            if (c == ':') {
                if (++i == 3)
                    break;
            } else {
                p[i] += c;
            }
        return p;
    };
    std::vector<std::string> ep = parts(e);
    // A listener for "object:" matches every object event, one for "object:statechanged" every
    // state, and one for "object:statechanged:focused" that state alone.
    for (const std::string &l : b.listened) {
        std::vector<std::string> lp = parts(l);
        bool match = true;
        for (int i = 0; i < 3 && match; i++)
            match = lp[i].empty() || lp[i] == ep[i];
        if (match)
            return true;
    }
    return false;
}

// Our name on the accessibility bus: asked only once the bus is ready, as
// sd-bus would otherwise wait for it.
const char *unique_name()
{
    const char *u = nullptr;
    if (b.ready)
        sd_bus_get_unique_name(b.a11y, &u);
    return u ? u : "";
}

// One event: interface org.a11y.atspi.Event.KIND, member, and the usual
// (minor, detail1, detail2, any_data, properties); any_data a string when
// text is given, else an object when ref >= 0, else 0.
void emit(int id, const char *event, const char *kind, const char *member, const char *minor, int d1, int d2,
          const std::string *text = nullptr, int ref = -1)
{
    // Callers need not check for a reader: with no bus ready or no listener for the event, nothing
    // is built. The event string serves this test only; what goes out is named by kind, member and
    // minor.
    if (!b.ready || !wanted(event))
        return;
    sd_bus_message *m = nullptr;
    std::string iface = std::string("org.a11y.atspi.Event.") + kind;
    if (sd_bus_message_new_signal(b.a11y, &m, path_of(id).c_str(), iface.c_str(), member) < 0)
        return;
    // Each append runs only if the ones before it succeeded, so a half-built message is not sent,
    // just released below.
    int r = sd_bus_message_append(m, "sii", minor, d1, d2);
    if (r >= 0 && text)
        r = sd_bus_message_append(m, "v", "s", text->c_str());
    else if (r >= 0 && ref >= 0)
        r = sd_bus_message_append(m, "v", "(so)", unique_name(), path_of(ref).c_str());
    else if (r >= 0)
        r = sd_bus_message_append(m, "v", "i", 0);
    // The properties are an empty dictionary, there because the signal's signature has a place for
    // them.
    if (r >= 0)
        r = sd_bus_message_append(m, "a{sv}", 0);
    if (r >= 0)
        sd_bus_send(b.a11y, m, nullptr);
    sd_bus_message_unref(m);
}

// Sent in two forms, the state change and the separate focus event, as listeners register for
// either; emit drops the one not asked for.
void focused(int id, bool on)
{
    emit(id, "object:state-changed:focused", "Object", "StateChanged", "focused", on, 0);
    if (on)
        emit(id, "focus:", "Focus", "Focus", "", 0, 0);
}

// The position is looked up here, so an added object must already exist on the screen when this is
// called. The frame is the sender and the child travels as the event's data.
void child_changed(int id, bool added)
{
    emit(FRAME, added ? "object:children-changed:add" : "object:children-changed:remove", "Object", "ChildrenChanged",
         added ? "add" : "remove", index_in_parent(id), 0, nullptr, id);
}

// Moves the focus where the screen now has it.
void follow_focus()
{
    // With the window in the background nothing holds the focus, so the target is -1 and the
    // object that had it is told it lost it.
    int target = b.focused ? focus_target() : -1;
    if (target == b.focus)
        return;
    // The loss goes out before the gain, so a reader does not see two focused objects. The one
    // losing it may already be gone from the screen; its path can still be built.
    if (b.focus >= 0)
        focused(b.focus, false);
    b.focus = target;
    if (target >= 0)
        focused(target, true);
}

// how is "insert" or "delete", at is a character offset, and the length sent is counted in
// characters of the UTF-8 text.
void text_changed(int id, const char *how, int at, const std::string &text)
{
    std::string event = std::string("object:text-changed:") + how;
    emit(id, event.c_str(), "Object", "TextChanged", how, at, length_of(text), &text);
}

// What the reader heard the program draw, as it happens: recorded for the
// tree, and told to the screen reader where one is connected.
void heard(reader::What what, const std::string &text)
{
    const reader::Screen &s = screen();
    // Indexes labels and answers below, so it is held within the arrays whatever the screen's
    // question number is.
    int q = std::clamp(s.question, 0, program::ANSWERS - 1);
    switch (what) {
    case reader::QUESTION:
        // Recorded whether or not a bus is ready, and before the events, as a reader may ask for
        // the name as soon as it hears of the object. The old answer is cleared for the same
        // reason.
        b.labels[q] = text;
        b.answers[q].clear();
        if (b.ready) {
            child_changed(LABEL0 + q, true);
            child_changed(ENTRY0 + q, true);
        }
        break;
    case reader::ANSWER: {
        // The program reports the whole answer; the reader wants what changed. edit compares the
        // answer last recorded with the new one and gives a place, a count removed and the text
        // inserted there.
        reader::Edit e = reader::edit(b.answers[q], s.answer);
        // Taken out of the old answer, so it has to come before the next line replaces that.
        std::string removed = reader::utf8(b.answers[q].substr(e.at, e.removed));
        b.answers[q] = s.answer;
        if (b.ready && !closing()) {
            // Deletion before insertion, both at the same offset: the insertion's place is only
            // right once the removed characters are gone.
            if (e.removed)
                text_changed(ENTRY0 + q, "delete", e.at, removed);
            if (!e.inserted.empty())
                text_changed(ENTRY0 + q, "insert", e.at, reader::utf8(e.inserted));
            // The caret is at the end of the answer, the same place that the CaretOffset property
            // gives.
            emit(ENTRY0 + q, "object:text-caret-moved", "Object", "TextCaretMoved", "", (int)s.answer.size(), 0);
        }
        break;
    }
    case reader::CLOSING:
        if (!b.ready)
            break;
        // The closing text ends each line with a newline, so it is one longer than this line only
        // when this line is the first. questions() is already 0 by now and index_in_parent would
        // give -1, so the old positions are computed, last to first so that no removal shifts the
        // next: with q = 1 they are 3, 2, 1, 0.
        if (s.closing.size() == text.size() + 1) {
            // The first line: the questions leave the screen.
            for (int k = q; k >= 0; k--)
                for (int id : {ENTRY0 + k, LABEL0 + k})
                    emit(FRAME, "object:children-changed:remove", "Object", "ChildrenChanged", "remove",
                         2 * k + (id == ENTRY0 + k), 0, nullptr, id);
            child_changed(CLOSING, true);
        } else {
            // The object's text leaves out the final newline, so a new line arrives as a newline
            // and the text, placed where the old text ended. If closing is now "AB\nCD\n", 6
            // characters, and the text is "CD", the place is 6 - 2 - 2 = 2, right after "AB".
            text_changed(CLOSING, "insert", length_of(s.closing) - length_of(text) - 2, "\n" + text);
            // The object is named by its text, so a longer text is a new name as well.
            std::string name = name_of(CLOSING);
            emit(CLOSING, "object:property-change:accessible-name", "Object", "PropertyChange", "accessible-name", 0,
                 0, &name);
        }
        break;
    case reader::FAILURE:
    case reader::SAVED:
        if (b.ready)
            child_changed(what == reader::FAILURE ? FAILURE : SAVED, true);
        break;
    // Nothing to do here: the frame's name is the window's title, which comes in through open()
    // and title().
    case reader::TITLE:
        break;
    }
    // Last, so that a reader has heard of a new object before it is told that the focus is on it.
    if (b.ready)
        follow_focus();
}

// --- the calls a reader makes ------------------------------------------------------

int id_from(sd_bus_message *m) { return id_of(sd_bus_message_get_path(m)); }

// A negative id becomes the null reference, so callers can pass on a failed lookup as it is.
int append_ref(sd_bus_message *m, int id)
{
    if (id < 0)
        return sd_bus_message_append(m, "(so)", "", NULL_PATH);
    return sd_bus_message_append(m, "(so)", unique_name(), path_of(id).c_str());
}

// The root's parent lives in another process: the registry's root, or whatever the registry
// answered to Embed.
int append_parent(sd_bus_message *m, int id)
{
    if (id == APP)
        return sd_bus_message_append(m, "(so)", b.parent.bus.c_str(), b.parent.path.c_str());
    return append_ref(m, parent_of(id));
}

int append_states(sd_bus_message *m, int id)
{
    uint64_t st = states_of(id);
    // Low word first: READ_ONLY, number 43, is bit 11 of the second word.
    return sd_bus_message_append(m, "au", 2, (uint32_t)st, (uint32_t)(st >> 32));
}

// Leaves the message with the array open if an append fails; the negative result makes the caller
// drop the message.
int append_interfaces(sd_bus_message *m, int id)
{
    int r = sd_bus_message_open_container(m, 'a', "s");
    for (const char *i : interfaces_of(id))
        if (r >= 0)
            r = sd_bus_message_append(m, "s", i);
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// Found: the object a path names, where it has the interface the table is for.
int find_accessible(sd_bus *, const char *path, const char *, void *, void **found, sd_bus_error *)
{
    int id = id_of(path);
    *found = nullptr;
    // Nonzero means found. For 0 sd-bus treats the interface as absent at that path and answers
    // the caller with an error itself. The handlers look the path up again, so no object pointer
    // is handed over.
    return id >= 0;
}
int find_component(sd_bus *, const char *path, const char *, void *, void **found, sd_bus_error *)
{
    int id = id_of(path);
    *found = nullptr;
    // Leaves out both the root, which is 0, and -1 for an unknown path.
    return id > APP;
}
int find_text(sd_bus *, const char *path, const char *, void *, void **found, sd_bus_error *)
{
    int id = id_of(path);
    *found = nullptr;
    return id >= 0 && has_text(id);
}

// Replies with whatever append adds.
template <class F> int reply(sd_bus_message *call, F append)
{
    // append returns a negative value on failure; the reply is then not sent, and the value goes
    // back to sd-bus, which turns it into an error for the caller. Unreferencing a null message
    // does nothing, so the one exit serves every case.
    sd_bus_message *r = nullptr;
    int e = sd_bus_message_new_method_return(call, &r);
    if (e >= 0)
        e = append(r);
    if (e >= 0)
        e = sd_bus_send(nullptr, r, nullptr);
    sd_bus_message_unref(r);
    return e;
}

int get_name(sd_bus *, const char *path, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    // The lookup in find_accessible has already accepted the path; max keeps the id a valid one in
    // any case, falling back to the root.
    return sd_bus_message_append(r, "s", name_of(std::max(0, id_of(path))).c_str());
}
int get_empty(sd_bus *, const char *, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "s", "");
}
int get_locale(sd_bus *, const char *, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "s", "en_US");
}
int get_parent(sd_bus *, const char *path, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return append_parent(r, std::max(0, id_of(path)));
}
int get_child_count(sd_bus *, const char *path, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "i", (int)children(std::max(0, id_of(path))).size());
}

int child_at_index(sd_bus_message *m, void *, sd_bus_error *)
{
    int id = id_from(m), i = -1;
    if (sd_bus_message_read(m, "i", &i) < 0)
        i = -1;
    std::vector<int> c = children(id);
    // An index that is negative or past the last child gets the null reference, not an error.
    return reply(m, [&](sd_bus_message *r) { return append_ref(r, i >= 0 && i < (int)c.size() ? c[i] : -1); });
}
int get_children(sd_bus_message *m, void *, sd_bus_error *)
{
    std::vector<int> c = children(id_from(m));
    // Opens the array even without children, so that the root's descendants get an empty list of
    // the right type.
    return reply(m, [&](sd_bus_message *r) {
        int e = sd_bus_message_open_container(r, 'a', "(so)");
        for (int id : c)
            if (e >= 0)
                e = append_ref(r, id);
        return e < 0 ? e : sd_bus_message_close_container(r);
    });
}
int get_index_in_parent(sd_bus_message *m, void *, sd_bus_error *)
{
    return sd_bus_reply_method_return(m, "i", index_in_parent(id_from(m)));
}
int get_relation_set(sd_bus_message *m, void *, sd_bus_error *)
{
    // Labels and entries have one relation with one target each; for the other objects the array
    // stays empty. After a failed step the rest are skipped, so no container is closed that was
    // not opened.
    int id = id_from(m);
    return reply(m, [&](sd_bus_message *r) {
        int e = sd_bus_message_open_container(r, 'a', "(ua(so))");
        if (is_entry(id) || is_label(id)) {
            bool entry = is_entry(id);
            // The partner has the same question number in the other range: label 2 and entry 2
            // point to each other. Both exist for the same questions, so the reference does not
            // dangle.
            int other = entry ? id - ENTRY0 + LABEL0 : id - LABEL0 + ENTRY0;
            if (e >= 0)
                e = sd_bus_message_open_container(r, 'r', "ua(so)");
            if (e >= 0)
                e = sd_bus_message_append(r, "u", entry ? LABELLED_BY : LABEL_FOR);
            if (e >= 0)
                e = sd_bus_message_open_container(r, 'a', "(so)");
            if (e >= 0)
                e = append_ref(r, other);
            if (e >= 0)
                e = sd_bus_message_close_container(r);
            if (e >= 0)
                e = sd_bus_message_close_container(r);
        }
        return e < 0 ? e : sd_bus_message_close_container(r);
    });
}
int get_role(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "u", role_of(id_from(m))); }
int get_role_name(sd_bus_message *m, void *, sd_bus_error *)
{
    return sd_bus_reply_method_return(m, "s", role_name(id_from(m)));
}
int get_state(sd_bus_message *m, void *, sd_bus_error *)
{
    int id = id_from(m);
    return reply(m, [&](sd_bus_message *r) { return append_states(r, id); });
}
int get_attributes(sd_bus_message *m, void *, sd_bus_error *)
{
    return reply(m, [](sd_bus_message *r) { return sd_bus_message_append(r, "a{ss}", 0); });
}
int get_application(sd_bus_message *m, void *, sd_bus_error *)
{
    return reply(m, [](sd_bus_message *r) { return append_ref(r, APP); });
}
int get_interfaces(sd_bus_message *m, void *, sd_bus_error *)
{
    int id = id_from(m);
    return reply(m, [&](sd_bus_message *r) { return append_interfaces(r, id); });
}

// sd-bus checks a call's arguments against the signature given here before it runs the handler,
// while the result signature has to be kept in step with what the handler appends by hand.
const sd_bus_vtable accessible_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Name", "s", get_name, 0, 0),
    SD_BUS_PROPERTY("Description", "s", get_empty, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", get_parent, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", get_child_count, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", get_locale, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", get_empty, 0, 0),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", child_at_index, 0),
    SD_BUS_METHOD("GetChildren", "", "a(so)", get_children, 0),
    SD_BUS_METHOD("GetIndexInParent", "", "i", get_index_in_parent, 0),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", get_relation_set, 0),
    SD_BUS_METHOD("GetRole", "", "u", get_role, 0),
    SD_BUS_METHOD("GetRoleName", "", "s", get_role_name, 0),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", get_role_name, 0),
    SD_BUS_METHOD("GetState", "", "au", get_state, 0),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", get_attributes, 0),
    SD_BUS_METHOD("GetApplication", "", "(so)", get_application, 0),
    SD_BUS_METHOD("GetInterfaces", "", "as", get_interfaces, 0),
    SD_BUS_VTABLE_END,
};

// The application's own interface, on the root alone.
int get_toolkit(sd_bus *, const char *, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "s", APP_NAME);
}
int get_version(sd_bus *, const char *, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "s", "1.0");
}
int get_atspi_version(sd_bus *, const char *, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "s", "2.1");
}
int get_id(sd_bus *, const char *, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "i", b.app_id);
}
int set_id(sd_bus *, const char *, const char *, const char *, sd_bus_message *v, void *, sd_bus_error *)
{
    return sd_bus_message_read(v, "i", &b.app_id);
}
int get_locale_of(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "s", "en_US"); }
int get_bus_address(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "s", ""); }

// Registered on the root's path itself and not as a fallback, so it needs no find function.
const sd_bus_vtable application_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", get_toolkit, 0, 0),
    SD_BUS_PROPERTY("Version", "s", get_version, 0, 0),
    SD_BUS_PROPERTY("AtspiVersion", "s", get_atspi_version, 0, 0),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", get_id, set_id, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", get_locale_of, 0),
    SD_BUS_METHOD("GetApplicationBusAddress", "", "s", get_bus_address, 0),
    SD_BUS_VTABLE_END,
};

// Components: every object covers the picture; the program's screen has
// no finer places a reader could use.
int get_extents(sd_bus_message *m, void *, sd_bus_error *)
{
    return sd_bus_reply_method_return(m, "(iiii)", 0, 0, 640, 480);
}
int get_position(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "ii", 0, 0); }
int get_size(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "ii", 640, 480); }
int contains(sd_bus_message *m, void *, sd_bus_error *)
{
    // Starting at -1 makes arguments that cannot be read count as outside. The far edges are
    // excluded: 639 is inside, 640 is not. The coordinate type is read but makes no difference.
    int x = -1, y = -1;
    uint32_t t = 0;
    sd_bus_message_read(m, "iiu", &x, &y, &t);
    return sd_bus_reply_method_return(m, "b", x >= 0 && y >= 0 && x < 640 && y < 480);
}
int at_point(sd_bus_message *m, void *, sd_bus_error *)
{
    // Since all objects cover the same area, a point does not tell them apart, and the answer is
    // the null reference.
    return reply(m, [](sd_bus_message *r) { return append_ref(r, -1); });
}
int get_layer(sd_bus_message *m, void *, sd_bus_error *)
{
    return sd_bus_reply_method_return(m, "u", id_from(m) == FRAME ? 7u : 3u); // window, widget
}
int get_z_order(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "n", (int16_t)0); }
// Answers false, a plain "not done", and not an error. Shared by the methods that would move the
// focus, the caret or a selection, which a reader cannot do here.
int refuse(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "b", 0); }
int get_alpha(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "d", 1.0); }

const sd_bus_vtable component_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Contains", "iiu", "b", contains, 0),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", at_point, 0),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", get_extents, 0),
    SD_BUS_METHOD("GetPosition", "u", "ii", get_position, 0),
    SD_BUS_METHOD("GetSize", "", "ii", get_size, 0),
    SD_BUS_METHOD("GetLayer", "", "u", get_layer, 0),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", get_z_order, 0),
    SD_BUS_METHOD("GrabFocus", "", "b", refuse, 0),
    SD_BUS_METHOD("GetAlpha", "", "d", get_alpha, 0),
    SD_BUS_VTABLE_END,
};

// Text: what the object says, read by characters; the caret at its end.
std::string text_from(sd_bus_message *m)
{
    // The text as the reading methods below see it, bounded in bytes. An unknown object has the
    // empty text.
    std::string t = text_of(id_from(m));
    if (t.size() > TEXT_MAX)
        t.resize(TEXT_MAX);
    return t;
}

int get_character_count(sd_bus *, const char *path, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    return sd_bus_message_append(r, "i", length_of(text_of(std::max(0, id_of(path)))));
}
int get_text(sd_bus_message *m, void *, sd_bus_error *)
{
    // If the arguments cannot be read, the defaults ask for the whole text; chars() clamps what
    // does come.
    int from = 0, to = -1;
    sd_bus_message_read(m, "ii", &from, &to);
    return sd_bus_reply_method_return(m, "s", chars(text_from(m), from, to).c_str());
}
int get_character(sd_bus_message *m, void *, sd_bus_error *)
{
    int at = 0;
    sd_bus_message_read(m, "i", &at);
    std::string t = text_from(m);
    uint32_t cp = 0;
    // An offset outside the text leaves this empty and the reply at 0.
    std::string c = at >= 0 && at < length_of(t) ? chars(t, at, at + 1) : "";
    const unsigned char *p = (const unsigned char *)c.c_str();
    if (!c.empty()) {
        // n is the number of continuation bytes, told by the lead byte, and the mask keeps the
        // lead byte's own bits. For C3 A9, n is 1, the mask 1F leaves 3, and 3 << 6 | 29 (hex) is
        // E9.
        int n = *p < 0x80 ? 0 : *p < 0xE0 ? 1 : *p < 0xF0 ? 2 : 3;
        cp = n ? *p & (0x3F >> n) : *p;
        for (int i = 1; i <= n && i < (int)c.size(); i++)
            cp = cp << 6 | (p[i] & 0x3F);
    }
    return sd_bus_reply_method_return(m, "i", (int32_t)cp);
}

// GetTextAtOffset and its kin take a boundary (0 a character, 1-2 words,
// 3-4 sentences, 5-6 lines); GetStringAtOffset a granularity (0 a character,
// 1 a word, 2 a sentence, 3 a line, 4 a paragraph).
int text_piece(sd_bus_message *m, bool granularity, int shift)
{
    int at = 0;
    uint32_t kind = 0;
    sd_bus_message_read(m, "iu", &at, &kind);
    // Kinds that are neither character nor word, sentences and paragraphs among them, are answered
    // by line. Only word boundaries have two numbers, and both give the same piece.
    bool character = kind == 0, word = granularity ? kind == 1 : kind == 1 || kind == 2;
    std::string t = text_from(m);
    int from, to;
    piece(t, at, word, character, &from, &to);
    // The piece before is the one holding the character just ahead of the current piece: in "go
    // on" at offset 4 the piece is 3 to 5, so offset 2 is looked up and gives 0 to 3. With nothing
    // before it the answer is empty, at 0.
    if (shift < 0 && from > 0)
        piece(t, from - 1, word, character, &from, &to);
    else if (shift < 0)
        from = to = 0;
    // Pieces join without gaps, so the end of the current one is an offset inside the next. After
    // the last piece the answer is empty, at the text's end.
    if (shift > 0 && to < length_of(t))
        piece(t, to, word, character, &from, &to);
    else if (shift > 0)
        from = to = length_of(t);
    return sd_bus_reply_method_return(m, "sii", chars(t, from, to).c_str(), from, to);
}
int text_at(sd_bus_message *m, void *, sd_bus_error *) { return text_piece(m, false, 0); }
int text_before(sd_bus_message *m, void *, sd_bus_error *) { return text_piece(m, false, -1); }
int text_after(sd_bus_message *m, void *, sd_bus_error *) { return text_piece(m, false, 1); }
int string_at(sd_bus_message *m, void *, sd_bus_error *) { return text_piece(m, true, 0); }
int no_selections(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "i", 0); }
int get_selection(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "ii", 0, 0); }
int no_value(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "s", ""); }
int text_attributes(sd_bus_message *m, void *, sd_bus_error *)
{
    // The text is one run from 0 to n with no attributes, whatever offset was asked, so the
    // arguments are not read. This serves both GetAttributes and GetAttributeRun.
    int n = length_of(text_from(m));
    return reply(m, [n](sd_bus_message *r) { return sd_bus_message_append(r, "a{ss}ii", 0, 0, n); });
}
int character_extents(sd_bus_message *m, void *, sd_bus_error *)
{
    return sd_bus_reply_method_return(m, "iiii", 0, 0, 0, 0);
}
// -1 stands for no character at that point, as the characters' places are not given out.
int offset_at_point(sd_bus_message *m, void *, sd_bus_error *) { return sd_bus_reply_method_return(m, "i", -1); }
int bounded_ranges(sd_bus_message *m, void *, sd_bus_error *)
{
    return reply(m, [](sd_bus_message *r) { return sd_bus_message_append(r, "a(iisv)", 0); });
}

int get_caret(sd_bus *, const char *path, const char *, const char *, sd_bus_message *r, void *, sd_bus_error *)
{
    // The caret is after the last character, so this equals CharacterCount.
    return sd_bus_message_append(r, "i", length_of(text_of(std::max(0, id_of(path)))));
}

const sd_bus_vtable text_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("CharacterCount", "i", get_character_count, 0, 0),
    SD_BUS_PROPERTY("CaretOffset", "i", get_caret, 0, 0),
    SD_BUS_METHOD("GetText", "ii", "s", get_text, 0),
    SD_BUS_METHOD("GetCharacterAtOffset", "i", "i", get_character, 0),
    SD_BUS_METHOD("GetTextAtOffset", "iu", "sii", text_at, 0),
    SD_BUS_METHOD("GetTextBeforeOffset", "iu", "sii", text_before, 0),
    SD_BUS_METHOD("GetTextAfterOffset", "iu", "sii", text_after, 0),
    SD_BUS_METHOD("GetStringAtOffset", "iu", "sii", string_at, 0),
    SD_BUS_METHOD("SetCaretOffset", "i", "b", refuse, 0),
    SD_BUS_METHOD("GetNSelections", "", "i", no_selections, 0),
    SD_BUS_METHOD("GetSelection", "i", "ii", get_selection, 0),
    SD_BUS_METHOD("AddSelection", "ii", "b", refuse, 0),
    SD_BUS_METHOD("RemoveSelection", "i", "b", refuse, 0),
    SD_BUS_METHOD("SetSelection", "iii", "b", refuse, 0),
    SD_BUS_METHOD("GetAttributes", "i", "a{ss}ii", text_attributes, 0),
    SD_BUS_METHOD("GetAttributeRun", "ib", "a{ss}ii", text_attributes, 0),
    SD_BUS_METHOD("GetAttributeValue", "is", "s", no_value, 0),
    SD_BUS_METHOD("GetDefaultAttributes", "", "a{ss}", get_attributes, 0),
    SD_BUS_METHOD("GetDefaultAttributeSet", "", "a{ss}", get_attributes, 0),
    SD_BUS_METHOD("GetCharacterExtents", "iu", "iiii", character_extents, 0),
    SD_BUS_METHOD("GetRangeExtents", "iiu", "iiii", character_extents, 0),
    SD_BUS_METHOD("GetOffsetAtPoint", "iiu", "i", offset_at_point, 0),
    SD_BUS_METHOD("GetBoundedRanges", "iiiiuuu", "a(iisv)", bounded_ranges, 0),
    SD_BUS_VTABLE_END,
};

// The whole tree in one answer, so that a reader need not ask object by object.
int get_items(sd_bus_message *m, void *, sd_bus_error *)
{
    return reply(m, [](sd_bus_message *r) {
        // An item is the object, its application, its parent, its position and number of children,
        // its interfaces, its name, role and description, and its states. The appends below have
        // to keep that order.
        int e = sd_bus_message_open_container(r, 'a', "((so)(so)(so)iiassusau)");
        for (int id = 0; id < COUNT && e >= 0; id++) {
            if (!exists(id))
                continue;
            e = sd_bus_message_open_container(r, 'r', "(so)(so)(so)iiassusau");
            if (e >= 0)
                e = append_ref(r, id);
            if (e >= 0)
                e = append_ref(r, APP);
            if (e >= 0)
                e = append_parent(r, id);
            // The same helpers answer the single calls, so the tree a reader caches from here
            // agrees with what it would get by asking object by object.
            if (e >= 0)
                e = sd_bus_message_append(r, "ii", index_in_parent(id), (int)children(id).size());
            if (e >= 0)
                e = append_interfaces(r, id);
            if (e >= 0)
                e = sd_bus_message_append(r, "sus", name_of(id).c_str(), role_of(id), "");
            if (e >= 0)
                e = append_states(r, id);
            if (e >= 0)
                e = sd_bus_message_close_container(r);
        }
        return e < 0 ? e : sd_bus_message_close_container(r);
    });
}

const sd_bus_vtable cache_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", get_items, 0),
    SD_BUS_VTABLE_END,
};

// --- the registry ---------------------------------------------------------------

void listener_add(sd_bus_message *m)
{
    // Reads one (bus, event) pair, from the registry's signal or from an entry of its full list.
    // The bus name has to be read past but is not kept.
    const char *bus = nullptr, *event = nullptr;
    // Past the bound, further requests are dropped. Repeated events are kept on purpose of the
    // count: see the removal below.
    if (sd_bus_message_read(m, "ss", &bus, &event) < 0 || b.listened.size() >= LISTENERS_MAX)
        return;
    b.listened.push_back(normalised(event));
}

int on_listener_registered(sd_bus_message *m, void *, sd_bus_error *)
{
    listener_add(m);
    return 0;
}

int on_listener_deregistered(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *bus = nullptr, *event = nullptr;
    if (sd_bus_message_read(m, "ss", &bus, &event) < 0)
        return 0;
    // Takes out one entry, not all that are equal: when two listeners asked for the same event and
    // one leaves, the other still gets it.
    auto at = std::find(b.listened.begin(), b.listened.end(), normalised(event));
    if (at != b.listened.end())
        b.listened.erase(at);
    return 0;
}

int on_registered_events(sd_bus_message *m, void *, sd_bus_error *)
{
    // On an error the list stays unknown, and so every event goes on being sent.
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_enter_container(m, 'a', "(ss)") < 0)
        return 0;
    // Signals may have come before this reply, so the list starts over; the full list replaces
    // what they added.
    b.listened.clear();
    while (b.listened.size() < LISTENERS_MAX && sd_bus_message_enter_container(m, 'r', "ss") > 0) {
        listener_add(m);
        sd_bus_message_exit_container(m);
    }
    b.listened_known = true;
    return 0;
}

int on_key_listeners(sd_bus_message *m, void *, sd_bus_error *)
{
    // Cleared by whatever reply comes, before looking at it: this call is also what on_key_reply
    // sends to learn when keys can be waited for again.
    b.registry_slow = false;
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_enter_container(m, 'a', "(souua(iisi)u(bbb))") < 0)
        return 0;
    int n = 0;
    // The entries are only counted, so each is stepped over whole. An entry that cannot be skipped
    // ends the count with those before it.
    while (n < (int)LISTENERS_MAX && sd_bus_message_at_end(m, false) == 0 &&
           sd_bus_message_skip(m, "(souua(iisi)u(bbb))") >= 0)
        n++;
    b.key_listeners = n;
    return 0;
}

int on_key_listener_changed(sd_bus_message *m, void *, sd_bus_error *)
{
    bool added = !std::strcmp(sd_bus_message_get_member(m), "KeystrokeListenerRegistered");
    // One handler serves both signals and tells them apart by the member's name. The count is held
    // at 0, as a removal may arrive before the first count has.
    b.key_listeners = std::max(0, b.key_listeners + (added ? 1 : -1));
    return 0;
}

int on_embedded(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *bus = nullptr, *path = nullptr;
    // The strings belong to the message, so they are copied, and cut. On an error the registry's
    // root stays as the parent.
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "(so)", &bus, &path) >= 0)
        b.parent = {cut(bus), cut(path)};
    return 0;
}

void disconnect()
{
    // Does nothing without a connection, so it can be called on any path that ends one, including
    // a setup that failed halfway.
    if (!b.a11y)
        return;
    sd_bus_close(b.a11y);
    b.a11y = sd_bus_unref(b.a11y);
    // What belonged to this connection goes back to its first state, so that a later one starts
    // with an unknown list and sends every event until told otherwise.
    b.listened.clear();
    b.listened_known = false;
    b.key_listeners = 0;
    b.registry_slow = false;
    b.ready = false;
    // No object has been announced to the next reader, so follow_focus() in on_connected has to
    // see a change and send the focus again.
    b.focus = -1;
    b.parent = {REGISTRY, ROOT_PATH};
}

// Only a socket on this machine: an address could otherwise start a
// program (unixexec) or reach out over the network.
bool local_socket(const std::string &address)
{
    return address.rfind("unix:path=", 0) == 0 || address.rfind("unix:abstract=", 0) == 0;
}

// The bus has said our name: the application joins the registry's tree,
// and the focus is told where it is.
int on_connected(sd_bus_message *m, void *, sd_bus_error *)
{
    // Installed as a filter, so it is run for the messages that come in and has to return 0 to let
    // the other handlers have them. It acts once, on the local signal sd-bus makes when the bus
    // has accepted us.
    if (b.ready || !sd_bus_message_is_signal(m, "org.freedesktop.DBus.Local", "Connected"))
        return 0;
    // Before the call below: unique_name() gives an empty name until this is set, and Embed has to
    // carry the real one.
    b.ready = true;
    sd_bus_call_method_async(b.a11y, nullptr, REGISTRY, ROOT_PATH, "org.a11y.atspi.Socket", "Embed", on_embedded,
                             nullptr, "(so)", unique_name(), ROOT_PATH);
    follow_focus();
    return 0;
}

void connect_to(const std::string &address)
{
    // GetAddress may have been asked twice before its first answer came; the second answer finds
    // the connection there and is ignored.
    if (b.a11y || !local_socket(address))
        return;
    sd_bus *bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return;
    // Starting does not wait for the bus's greeting. The connected signal reports it later, which
    // is why it has to be asked for before the start.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_set_connected_signal(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        // b does not hold the connection yet, so it is released here and not by disconnect().
        sd_bus_unref(bus);
        return;
    }
    // Stored before the tables are added, so that disconnect() can undo a setup that fails below.
    // No slots are kept: the registrations last as long as the connection.
    b.a11y = bus;
    bool ok = sd_bus_add_fallback_vtable(bus, nullptr, OBJECTS, "org.a11y.atspi.Accessible", accessible_vtable,
                                         find_accessible, nullptr) >= 0 &&
              sd_bus_add_object_vtable(bus, nullptr, ROOT_PATH, "org.a11y.atspi.Application", application_vtable,
                                       nullptr) >= 0 &&
              sd_bus_add_fallback_vtable(bus, nullptr, OBJECTS, "org.a11y.atspi.Component", component_vtable,
                                         find_component, nullptr) >= 0 &&
              sd_bus_add_fallback_vtable(bus, nullptr, OBJECTS, "org.a11y.atspi.Text", text_vtable, find_text,
                                         nullptr) >= 0 &&
              sd_bus_add_object_vtable(bus, nullptr, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", cache_vtable,
                                       nullptr) >= 0 &&
              sd_bus_add_filter(bus, nullptr, on_connected, nullptr) >= 0;
    // The registry's signals from anyone: a forged one only sends more.
    const char *reg = "/org/a11y/atspi/registry";
    // The signals are subscribed to before the two lists are asked for, so that a change made in
    // between is not missed. The first failure skips the rest.
    ok = ok &&
         sd_bus_match_signal_async(bus, nullptr, nullptr, reg, "org.a11y.atspi.Registry", "EventListenerRegistered",
                                   on_listener_registered, nullptr, nullptr) >= 0 &&
         sd_bus_match_signal_async(bus, nullptr, nullptr, reg, "org.a11y.atspi.Registry",
                                   "EventListenerDeregistered", on_listener_deregistered, nullptr, nullptr) >= 0 &&
         sd_bus_match_signal_async(bus, nullptr, nullptr, DEC, "org.a11y.atspi.DeviceEventListener",
                                   "KeystrokeListenerRegistered", on_key_listener_changed, nullptr, nullptr) >= 0 &&
         sd_bus_match_signal_async(bus, nullptr, nullptr, DEC, "org.a11y.atspi.DeviceEventListener",
                                   "KeystrokeListenerDeregistered", on_key_listener_changed, nullptr, nullptr) >= 0 &&
         sd_bus_call_method_async(bus, nullptr, REGISTRY, reg, "org.a11y.atspi.Registry", "GetRegisteredEvents",
                                  on_registered_events, nullptr, "") >= 0 &&
         sd_bus_call_method_async(bus, nullptr, REGISTRY, DEC, "org.a11y.atspi.DeviceEventController",
                                  "GetKeystrokeListeners", on_key_listeners, nullptr, "") >= 0;
    if (!ok)
        disconnect();
}

int on_address(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *address = nullptr;
    // wanted is tested again because the reader may have gone while the address was being asked
    // for.
    if (b.wanted && !sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "s", &address) >= 0 &&
        std::strlen(address) <= ADDRESS_MAX)
        connect_to(address);
    return 0;
}

// The session's word changed, or came: connect or go.
void follow_wanted(bool wanted)
{
    b.wanted = wanted;
    if (!wanted) {
        disconnect();
        return;
    }
    // A connection already there is left alone, so repeated news of the same status costs nothing.
    if (!b.a11y && b.session)
        sd_bus_call_method_async(b.session, nullptr, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                 on_address, nullptr, "");
}

// Reads IsEnabled and ScreenReaderEnabled from a{sv}; false where absent.
void read_status(sd_bus_message *m, bool *is, bool *reader, bool *any)
{
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0)
        return;
    // The bound stops an endless dictionary. A property that is absent leaves its flag as the
    // caller had it.
    for (int n = 0; n < 64 && sd_bus_message_enter_container(m, 'e', "sv") > 0; n++) {
        const char *name = nullptr;
        int value = 0;
        if (sd_bus_message_read(m, "s", &name) >= 0) {
            bool mine = !std::strcmp(name, "IsEnabled") || !std::strcmp(name, "ScreenReaderEnabled");
            if (mine && sd_bus_message_read(m, "v", "b", &value) >= 0) {
                *(!std::strcmp(name, "IsEnabled") ? is : reader) = value;
                *any = true;
            } else {
                // The value has to be passed over even when it is of no interest, since a
                // container can be left only at its end.
                sd_bus_message_skip(m, "v");
            }
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
}

// Kept from one message to the next: a change signal may carry just one of the two, and the other
// still counts in deciding whether a reader is wanted.
bool status_is = false, status_reader = false;

int on_status(sd_bus_message *m, void *, sd_bus_error *)
{
    // An error also comes when the launcher is not running. The watch stays, so a reader started
    // later is noticed through the change signal.
    if (sd_bus_message_is_method_error(m, nullptr))
        return 0;
    bool any = false;
    read_status(m, &status_is, &status_reader, &any);
    follow_wanted(status_is || status_reader);
    return 0;
}

int on_status_changed(sd_bus_message *m, void *, sd_bus_error *)
{
    const char *iface = nullptr;
    // The signal's first argument is the interface whose properties changed; the same path may
    // report others.
    if (sd_bus_message_read(m, "s", &iface) < 0 || std::strcmp(iface, "org.a11y.Status") != 0)
        return 0;
    bool any = false;
    read_status(m, &status_is, &status_reader, &any);
    // Without this, a signal that names neither property would still lead to a connection attempt
    // or a disconnect.
    if (any)
        follow_wanted(status_is || status_reader);
    return 0;
}

// Handles what the buses have queued, a bounded number of messages each.
void process()
{
    for (sd_bus **bus : {&b.session, &b.a11y}) {
        // The bound keeps a busy bus from holding up the program; what remains is handled at the
        // next dispatch. The pointer is read anew each time round, as disconnect() may have
        // cleared it.
        for (int n = 0; *bus && n < 256; n++) {
            int r = sd_bus_process(*bus, nullptr);
            if (r == 0)
                break;
            if (r < 0) {
                // A bus gone: the session's ends the watch, the reader's the tree.
                if (bus == &b.session) {
                    sd_bus_close(b.session);
                    b.session = sd_bus_unref(b.session);
                }
                disconnect();
                break;
            }
        }
    }
}

// A key's answer from the registry.
struct KeyReply {
    // Also set by an error reply, the timeout included, so it means that waiting is over, not that
    // the registry decided.
    bool came = false;
    // An int because that is what sd-bus writes for a D-Bus boolean. Anything but a proper answer
    // leaves 0: the key goes on to the program.
    int consumed = 0;
};

int on_key_reply(sd_bus_message *m, void *data, sd_bus_error *)
{
    KeyReply *r = (KeyReply *)data;
    r->came = true;
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "b", &r->consumed) < 0)
        r->consumed = 0;
    if (sd_bus_message_is_method_error(m, SD_BUS_ERROR_TIMEOUT) || sd_bus_message_is_method_error(m, SD_BUS_ERROR_NO_REPLY)) {
        // Too slow: later keys go on unwaited until the registry answers.
        b.registry_slow = true;
        // Doubles as a probe: when its reply comes, on_key_listeners ends the slow spell and
        // refreshes the count.
        sd_bus_call_method_async(b.a11y, nullptr, REGISTRY, DEC, "org.a11y.atspi.DeviceEventController",
                                 "GetKeystrokeListeners", on_key_listeners, nullptr, "");
    }
    return 0;
}

// Waits for the key's answer, at most the bound, answering the reader's own
// calls meanwhile: deciding on the key, it asks about the focus, and would
// otherwise wait for us while we wait for it.
void wait_for_key_reply(const KeyReply &reply)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // sd-bus ends the call itself after 150 ms with a timeout error. The extra 10 ms let that
    // error reach on_key_reply, which is what marks the registry as slow.
    uint64_t now = (uint64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000, end = now + KEY_REPLY_USEC + 10000;
    while (!reply.came && b.a11y && now < end) {
        int r = sd_bus_process(b.a11y, nullptr);
        if (r < 0) {
            disconnect();
            return;
        }
        // Sleeps only when nothing was left to process; after a handled message the loop looks for
        // the next at once. The wait is cut to the time left.
        if (r == 0 && sd_bus_wait(b.a11y, end - now) < 0) {
            disconnect();
            return;
        }
        clock_gettime(CLOCK_MONOTONIC, &t);
        now = (uint64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
    }
}

// False where sd-bus could only fail to reach a session bus: no address
// in the environment and no socket in the runtime folder. Trying would page
// in much of libsystemd for nothing. Without a runtime folder sd-bus has
// its own ways to look.
bool session_bus_named()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") || !runtime ||
           stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
}

} // namespace

namespace atspi {

void open(const char *window_title)
{
    b.title = cut(window_title);
    b.focused = true;
    // Before looking for a bus and whether or not there is one, so that the questions are recorded
    // from the start and a reader switched on later gets the full tree.
    reader::on_change(heard);
    if (!session_bus_named() || sd_bus_open_user(&b.session) < 0) {
        b.session = nullptr;
        return;
    }
    // The status is asked of the bus's launcher only where it runs: a
    // session with no screen reader does not start it for us.
    sd_bus_message *m = nullptr;
    // The watch for changes is set up before the status is asked, so that a change between the two
    // is not lost.
    bool ok = sd_bus_match_signal_async(b.session, nullptr, nullptr, "/org/a11y/bus",
                                        "org.freedesktop.DBus.Properties", "PropertiesChanged", on_status_changed,
                                        nullptr, nullptr) >= 0 &&
              sd_bus_message_new_method_call(b.session, &m, "org.a11y.Bus", "/org/a11y/bus",
                                             "org.freedesktop.DBus.Properties", "GetAll") >= 0 &&
              sd_bus_message_set_auto_start(m, 0) >= 0 && sd_bus_message_append(m, "s", "org.a11y.Status") >= 0 &&
              sd_bus_call_async(b.session, nullptr, m, on_status, nullptr, 0) >= 0;
    sd_bus_message_unref(m);
    // Without the watch the session connection has no use, and it is dropped; the program runs on
    // with no reader support.
    if (!ok)
        b.session = sd_bus_unref(b.session);
}

void close()
{
    disconnect();
    if (b.session)
        b.session = sd_bus_unref(b.session);
    // From here on heard() is no longer called, so nothing is recorded until open() is called
    // again.
    reader::on_change(nullptr);
    b.wanted = false;
}

// out needs room for two entries. timeout_ms comes in as the caller's own limit, negative for
// none, and is only ever shortened.
int fds(pollfd *out, int *timeout_ms)
{
    int n = 0;
    for (sd_bus *bus : {b.session, b.a11y}) {
        if (!bus)
            continue;
        int fd = sd_bus_get_fd(bus), events = sd_bus_get_events(bus);
        if (fd < 0 || events < 0)
            continue;
        out[n++] = {fd, (short)events, 0};
        uint64_t until = 0;
        // The time is absolute, in microseconds of the monotonic clock, and the largest value
        // means there is none.
        if (sd_bus_get_timeout(bus, &until) > 0 && until != UINT64_MAX) {
            timespec t;
            clock_gettime(CLOCK_MONOTONIC, &t);
            uint64_t now = (uint64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
            // Rounded up, so that poll does not return just before the time and find nothing to
            // do: 1500 microseconds left become 2 ms. A time already past gives 0, and the upper
            // bound keeps the result within an int.
            int ms = until <= now ? 0 : (int)std::min<uint64_t>((until - now + 999) / 1000, 1 << 30);
            if (*timeout_ms < 0 || ms < *timeout_ms)
                *timeout_ms = ms;
        }
    }
    return n;
}

void dispatch() { process(); }

void title(const char *t)
{
    std::string now = cut(t);
    // Compared after cutting, so a difference beyond the bound is no change and sends nothing.
    if (now == b.title)
        return;
    b.title = now;
    if (b.a11y)
        emit(FRAME, "object:property-change:accessible-name", "Object", "PropertyChange", "accessible-name", 0, 0,
             &b.title);
}

void focus(bool in)
{
    if (in == b.focused)
        return;
    // Set before the events, as states_of and follow_focus read it.
    b.focused = in;
    if (!b.a11y)
        return;
    // The window's own events come first, then the object inside it gains or loses the focus.
    emit(FRAME, in ? "window:activate" : "window:deactivate", "Window", in ? "Activate" : "Deactivate", "", 0, 0);
    emit(FRAME, "object:state-changed:active", "Object", "StateChanged", "active", in, 0);
    follow_focus();
}

bool wants_keys() { return b.ready && b.key_listeners > 0; }

// Returns true when a listener consumed the key. In every other case, no listener, an error, a
// timeout or a slow registry, it returns false.
bool key(const Key &k)
{
    if (!wants_keys())
        return false;
    sd_bus_message *m = nullptr;
    std::string text = cut(k.text);
    if (sd_bus_message_new_method_call(b.a11y, &m, REGISTRY, DEC, "org.a11y.atspi.DeviceEventController",
                                       "NotifyListenersSync") < 0)
        return false;
    // The registry takes the event as (uiiiisb), whatever its introspection says.
    KeyReply reply;
    sd_bus_slot *slot = nullptr;
    // The event's type is 0 for a key pressed and 1 for one released.
    if (sd_bus_message_append(m, "(uiiiisb)", k.pressed ? 0u : 1u, (int32_t)k.keysym, (int32_t)k.keycode,
                              (int32_t)k.modifiers, (int32_t)k.time_ms, text.c_str(), (int)k.is_text) >= 0) {
        if (b.registry_slow) {
            // Sent on, not waited for, until the registry answers again.
            sd_bus_message_set_expect_reply(m, 0);
            sd_bus_send(b.a11y, m, nullptr);
        } else if (sd_bus_call_async(b.a11y, &slot, m, on_key_reply, &reply, KEY_REPLY_USEC) >= 0) {
            wait_for_key_reply(reply);
        }
    }
    // Unanswered, the slot goes with its callback, which points here.
    sd_bus_slot_unref(slot);
    sd_bus_message_unref(m);
    // Still 0 if the message was only sent on, so during a slow spell the reader hears of the keys
    // but cannot hold them back.
    return reply.consumed;
}

} // namespace atspi
