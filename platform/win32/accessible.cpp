// The client area's IAccessible. Its children are simple elements (child
// ids, no objects of their own), numbered 1.. in screen order: for each
// question asked so far a static text and an editable text, both named by the
// question's label, the entry's value its answer; on the closing screen the
// closing lines as one text; and a failure's text or the saved line as an
// alert. One of them has the focus: the question being answered, the closing
// lines, the notice.
#include "win32/accessible.h"

#include <ole2.h>
#include <oleacc.h>

#include <vector>

namespace accessible {
namespace {

// The COM libraries, bound when a reader first asks. Linked, they would be
// loaded into every run.
struct Com {
    // A failed bind is remembered as well as a good one: tried stays true and ok false, so later
    // requests are turned down without loading anything again.
    bool tried = false, ok = false;
    LRESULT(WINAPI *lresult_from_object)(REFIID, WPARAM, LPUNKNOWN) = nullptr;
    HRESULT(WINAPI *object_from_window)(HWND, DWORD, REFIID, void **) = nullptr;
    HRESULT(WINAPI *initialize)(LPVOID, DWORD) = nullptr;
    HRESULT(WINAPI *disconnect)(LPUNKNOWN, DWORD) = nullptr;
    BSTR(WINAPI *alloc_string)(const OLECHAR *) = nullptr;

    bool bind()
    {
        if (tried)
            return ok;
        // Set before the first load, so that each early return below counts as the final answer.
        tried = true;
        HMODULE acc = LoadLibraryW(L"oleacc.dll"), ole = LoadLibraryW(L"ole32.dll"), aut = LoadLibraryW(L"oleaut32.dll");
        if (!acc || !ole || !aut)
            return false;
        lresult_from_object = (decltype(lresult_from_object))(void *)GetProcAddress(acc, "LresultFromObject");
        object_from_window = (decltype(object_from_window))(void *)GetProcAddress(acc, "AccessibleObjectFromWindow");
        initialize = (decltype(initialize))(void *)GetProcAddress(ole, "CoInitializeEx");
        disconnect = (decltype(disconnect))(void *)GetProcAddress(ole, "CoDisconnectObject");
        alloc_string = (decltype(alloc_string))(void *)GetProcAddress(aut, "SysAllocString");
        // ok needs every pointer, so code that runs after a successful bind calls them without
        // checking. An apartment-threaded COM means that calls from a reader in another process
        // arrive through this thread's message loop, between the program's own messages. S_FALSE,
        // for a thread already initialised the same way, also counts as success.
        ok = lresult_from_object && object_from_window && initialize && disconnect && alloc_string &&
             SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED));
        return ok;
    }
} com;

std::wstring wide(const std::string &utf8)
{
    // The first call only measures. The length is passed explicitly, so n counts no terminator; an
    // empty string makes the call return 0 and gives an empty result.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring w(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), w.data(), n);
    return w;
}

// What the screen says.
struct Question {
    std::wstring label, answer;
};
// Null before attach and after detach. Meanwhile no events go out, and the methods that need the
// window report it as disconnected or without focus.
HWND window = nullptr;
std::vector<Question> questions;
// Empty means not on the screen: children() then gives the text no id.
std::wstring closing_lines, notice_text;

// The order matters: get_accRole uses these values as indexes into its table of roles.
enum Kind { NONE, LABEL, ENTRY, CLOSING, NOTICE };
struct Child {
    Kind kind;
    // Index into questions for LABEL and ENTRY, -1 for the kinds that belong to no question.
    int question;
};

// Children in id order (id 1 first).
std::vector<Child> children()
{
    // Built afresh on each call from the strings, so there is no second list to keep in step. An
    // id therefore holds only until the screen changes. With two questions and a notice, ids 1 and
    // 2 are the first label and entry, 3 and 4 the second, 5 the notice.
    std::vector<Child> c;
    for (int i = 0; i < (int)questions.size(); i++) {
        c.push_back({LABEL, i});
        c.push_back({ENTRY, i});
    }
    if (!closing_lines.empty())
        c.push_back({CLOSING, -1});
    if (!notice_text.empty())
        c.push_back({NOTICE, -1});
    return c;
}

// Turns a reader's id into a child. Id 0, which is the object itself, a negative id and one past
// the end all give NONE, and the methods below use that to refuse ids they do not know.
Child child(LONG id)
{
    std::vector<Child> c = children();
    return id >= 1 && id <= (LONG)c.size() ? c[id - 1] : Child{NONE, -1};
}

// The focused child's id, 0 for none: the notice, else the closing lines,
// else the last question's entry.
LONG focus_id()
{
    std::vector<Child> c = children();
    // The outer loop sets the priority between kinds. The inner one runs backwards, so of several
    // entries the newest wins: with two questions and nothing else the result is 4, not 2.
    for (Kind k : {NOTICE, CLOSING, ENTRY})
        for (LONG i = (LONG)c.size(); i >= 1; i--)
            if (c[i - 1].kind == k)
                return i;
    return 0;
}

// Windows drops an event nobody hooks after a check of a flag, so they go
// out whether or not a reader listens.
void event(DWORD what, LONG id)
{
    if (window)
        NotifyWinEvent(what, window, OBJID_CLIENT, id);
}

// Gives the caller a new BSTR, which the caller frees. It relies on com.bind having succeeded,
// which holds because message() makes a Client only after that.
HRESULT string_out(const std::wstring &s, BSTR *out)
{
    *out = com.alloc_string(s.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool is_self(const VARIANT &v) { return v.vt == VT_I4 && v.lVal == CHILDID_SELF; }

// The one object readers talk to. It keeps nothing but its reference count and reads the strings
// and the window at each call, so a reader that holds it for long still gets the current screen.
class Client final : public IAccessible {
  public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IAccessible)) {
            *out = static_cast<IAccessible *>(this);
            // The pointer handed out carries a reference of its own, which the caller releases.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, and refs with it, may be gone by the
        // return.
        LONG n = InterlockedDecrement(&refs);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }

    // IDispatch: readers call IAccessible directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override
    {
        if (n)
            *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                     UINT *) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!window)
            return RPC_E_DISCONNECTED;
        // The parent is the object Windows itself provides for the whole window, frame and caption
        // included.
        return com.object_from_window(window, (DWORD)OBJID_WINDOW, IID_IDispatch, (void **)out);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG *out) override
    {
        if (!out)
            return E_POINTER;
        *out = (LONG)children().size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT v, IDispatch **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // S_FALSE with a null object tells the reader that the child exists but is a simple
        // element, to be asked about through this object with its id.
        return v.vt == VT_I4 && child(v.lVal).kind != NONE ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT v, BSTR *out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (is_self(v)) {
            wchar_t caption[256] = {};
            if (window)
                GetWindowTextW(window, caption, 256);
            return string_out(caption, out);
        }
        // A variant that is not VT_I4 becomes id 0, which child() answers with NONE, so it ends as
        // E_INVALIDARG.
        Child c = child(v.vt == VT_I4 ? v.lVal : 0);
        switch (c.kind) {
        case LABEL:
        case ENTRY:
            return string_out(questions[c.question].label, out);
        case CLOSING:
            return string_out(closing_lines, out);
        case NOTICE:
            return string_out(notice_text, out);
        case NONE:
            break;
        }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT v, BSTR *out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        Child c = child(v.vt == VT_I4 ? v.lVal : 0);
        if (c.kind == ENTRY)
            return string_out(questions[c.question].answer, out);
        // Two different refusals: the object or child exists but has no value, or there is no such
        // child.
        return is_self(v) || c.kind != NONE ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR *out) override { return none(out); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT v, VARIANT *out) override
    {
        if (!out)
            return E_POINTER;
        out->vt = VT_EMPTY;
        // In the order of Kind. The first slot, NONE, serves the client area itself; a child id
        // that gives NONE is refused before the table is read.
        static const LONG roles[] = {ROLE_SYSTEM_CLIENT, ROLE_SYSTEM_STATICTEXT, ROLE_SYSTEM_TEXT,
                                     ROLE_SYSTEM_STATICTEXT, ROLE_SYSTEM_ALERT};
        Kind k = is_self(v) ? NONE : child(v.vt == VT_I4 ? v.lVal : 0).kind;
        if (!is_self(v) && k == NONE)
            return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = roles[k];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT v, VARIANT *out) override
    {
        if (!out)
            return E_POINTER;
        out->vt = VT_EMPTY;
        bool focused = window && GetFocus() == window;
        LONG state = 0;
        if (is_self(v)) {
            // The client area reports the focus only while no child has it, so two objects never
            // claim it at once.
            state = STATE_SYSTEM_FOCUSABLE | (focused && !focus_id() ? STATE_SYSTEM_FOCUSED : 0);
        } else {
            if (v.vt != VT_I4 || child(v.lVal).kind == NONE)
                return E_INVALIDARG;
            // An entry already answered is read-only, as is every text.
            bool current = v.lVal == focus_id();
            // With two questions asked and no notice, focus_id() is 4: entry 4 is focusable, entry
            // 2 is read-only. The closing lines and the notice are read-only yet focusable, since
            // the focus can move to them.
            state = child(v.lVal).kind == LABEL ? STATE_SYSTEM_READONLY
                    : child(v.lVal).kind == ENTRY ? (current ? STATE_SYSTEM_FOCUSABLE : STATE_SYSTEM_READONLY)
                                                 : STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE;
            if (current && focused)
                state |= STATE_SYSTEM_FOCUSED;
        }
        out->vt = VT_I4;
        out->lVal = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR *out) override { return none(out); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *out, VARIANT, LONG *) override { return none(out); }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR *out) override { return none(out); }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *out) override
    {
        if (!out)
            return E_POINTER;
        out->vt = VT_EMPTY;
        if (!window || GetFocus() != window)
            return S_FALSE;
        out->vt = VT_I4;
        // An id of 0 equals CHILDID_SELF, so with nothing on the screen to focus the answer is the
        // client area itself.
        out->lVal = focus_id();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *out) override
    {
        if (!out)
            return E_POINTER;
        out->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR *out) override { return none(out); }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    // Every child is given the client area: the picture is drawn, and the
    // program keeps no boxes of its own.
    HRESULT STDMETHODCALLTYPE accLocation(LONG *x, LONG *y, LONG *w, LONG *h, VARIANT v) override
    {
        if (!x || !y || !w || !h)
            return E_POINTER;
        if (!is_self(v) && (v.vt != VT_I4 || child(v.lVal).kind == NONE))
            return E_INVALIDARG;
        RECT r = {};
        if (!window || !GetClientRect(window, &r))
            return RPC_E_DISCONNECTED;
        // A client rectangle starts at 0,0, so its right and bottom are already the width and
        // height; only the corner has to be turned into screen coordinates.
        POINT o = {0, 0};
        ClientToScreen(window, &o);
        *x = o.x;
        *y = o.y;
        *w = r.right;
        *h = r.bottom;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG dir, VARIANT start, VARIANT *out) override
    {
        if (!out)
            return E_POINTER;
        out->vt = VT_EMPTY;
        if (start.vt != VT_I4)
            return E_INVALIDARG;
        // to stays 0 for a direction not handled below, which then ends as S_FALSE, nothing there.
        LONG n = (LONG)children().size(), at = start.lVal, to = 0;
        if (at == CHILDID_SELF)
            to = dir == NAVDIR_FIRSTCHILD ? 1 : dir == NAVDIR_LASTCHILD ? n : 0;
        else if (at < 1 || at > n)
            return E_INVALIDARG;
        else if (dir == NAVDIR_NEXT || dir == NAVDIR_DOWN || dir == NAVDIR_RIGHT)
            to = at + 1;
        else if (dir == NAVDIR_PREVIOUS || dir == NAVDIR_UP || dir == NAVDIR_LEFT)
            to = at - 1;
        // Catches both ends: from the last of four children, next gives 5, and from the first,
        // previous gives 0. With no children, first child gives 1, which is past n.
        if (to < 1 || to > n)
            return S_FALSE;
        out->vt = VT_I4;
        out->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT *out) override
    {
        if (!out)
            return E_POINTER;
        out->vt = VT_EMPTY;
        POINT p = {x, y};
        RECT r = {};
        if (!window || !ScreenToClient(window, &p) || !GetClientRect(window, &r) || !PtInRect(&r, p))
            return S_FALSE;
        out->vt = VT_I4;
        // A point inside hits the client area as a whole, since no child has a box to test
        // against.
        out->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  private:
    // For the properties that nothing here has. The result is nulled so that the caller has no
    // stray pointer to free.
    static HRESULT none(BSTR *out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    // Starts at one for the reference that client holds, given up in detach().
    LONG refs = 1;
};

Client *client = nullptr;

} // namespace

void attach(HWND w) { window = w; }

void detach()
{
    if (client) {
        // Cuts off readers in other processes first. One that still holds a reference keeps the
        // object alive past the Release, and with window null its calls find no window.
        com.disconnect(client, 0);
        client->Release();
        client = nullptr;
    }
    window = nullptr;
}

bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT *result)
{
    switch (msg) {
    case WM_GETOBJECT:
        // The object id is a negative 32-bit number, and lParam may hold it without the sign
        // extended on 64-bit Windows, so only the low 32 bits are compared. On false the window
        // procedure goes on to the default handling.
        if ((LONG)lp != OBJID_CLIENT || !com.bind())
            return false;
        // Made once and reused for later requests until detach().
        if (!client)
            client = new Client;
        *result = com.lresult_from_object(IID_IAccessible, wp, client);
        return true;
    case WM_SETFOCUS:
        // Windows announces the focus on the window; this names the child inside it. False lets
        // the message take its usual course.
        if (LONG id = focus_id())
            event(EVENT_OBJECT_FOCUS, id);
        return false;
    }
    return false;
}

// The caption is not kept here: get_accName reads it from the window, so this has to be called
// after the new text is set.
void title_changed() { event(EVENT_OBJECT_NAMECHANGE, CHILDID_SELF); }

void question(const std::string &label)
{
    questions.push_back({wide(label), L""});
    // Questions come first in the id order, two ids each, so the newest entry is twice the count:
    // the third question has label 5 and entry 6.
    event(EVENT_OBJECT_SHOW, (LONG)questions.size() * 2);
    event(EVENT_OBJECT_FOCUS, focus_id());
}

void answer(const std::string &text)
{
    if (questions.empty())
        return;
    std::wstring w = wide(text);
    // The same text again raises no event, so a reader does not repeat it.
    if (questions.back().answer == w)
        return;
    questions.back().answer = w;
    event(EVENT_OBJECT_VALUECHANGE, (LONG)questions.size() * 2);
}

void closing(const std::string &line)
{
    // The closing screen follows a clear: the form is gone.
    bool first = closing_lines.empty();
    if (first)
        questions.clear();
    // Later lines join the same child, so "A" and then "B" are read as one text of two lines.
    closing_lines += (first ? L"" : L"\n") + wide(line);
    if (first) {
        // Clearing the questions renumbers the children, so readers are told to fetch the list
        // anew before the focus event names an id from it.
        event(EVENT_OBJECT_REORDER, CHILDID_SELF);
        event(EVENT_OBJECT_FOCUS, focus_id());
    } else {
        event(EVENT_OBJECT_NAMECHANGE, focus_id());
    }
}

void notice(const std::string &text)
{
    bool first = notice_text.empty();
    // A new notice replaces the old one, unlike closing lines, which add up. The text is set
    // before focus_id() is called, so that a non-empty notice is already a child and, coming first
    // in priority, is the id found.
    notice_text = wide(text);
    LONG id = focus_id();
    if (first) {
        event(EVENT_OBJECT_REORDER, CHILDID_SELF);
        event(EVENT_SYSTEM_ALERT, id);
        event(EVENT_OBJECT_FOCUS, id);
    } else {
        event(EVENT_OBJECT_NAMECHANGE, id);
    }
}

} // namespace accessible
