// A screen reader's first look, as the wine tests take it: the program's
// window by its class, its client area's IAccessible through WM_GETOBJECT,
// and the focused child's role, name, value and state, one line each on
// standard output in UTF-8:
//   role text
//   name Handle:
//   value Mo
//   state focused
// With "all", every child the same way, a blank line between. With
// "events FILE", the focus, value and name events the window sends, one line
// each appended to FILE until the window is gone ("focus text Handle: = Mo",
// a name's first line only),
// after a first line "hooked". Status 1, and the reason on standard error,
// when any of it cannot be read.
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t *w)
{
    if (!w)
        return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

const char *role_name(LONG r)
{
    switch (r) {
    case ROLE_SYSTEM_CLIENT: return "client";
    case ROLE_SYSTEM_TEXT: return "text";
    case ROLE_SYSTEM_STATICTEXT: return "static";
    case ROLE_SYSTEM_ALERT: return "alert";
    }
    return "other";
}

int fail(const char *what, HRESULT hr)
{
    std::fprintf(stderr, "%s: 0x%08lx\n", what, (unsigned long)hr);
    return 1;
}

// One child's four lines; false when its role or name cannot be read.
bool show(IAccessible *acc, LONG id, std::string *out)
{
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    if (acc->get_accRole(child, &role) != S_OK || role.vt != VT_I4)
        return false;
    BSTR name = nullptr, value = nullptr;
    if (acc->get_accName(child, &name) != S_OK)
        return false;
    acc->get_accValue(child, &value);
    acc->get_accState(child, &state);
    *out += std::string("role ") + role_name(role.lVal) + "\nname " + utf8(name) + "\nvalue " + utf8(value) +
            "\nstate " + (state.vt == VT_I4 && (state.lVal & STATE_SYSTEM_FOCUSED) ? "focused" : "-") + "\n";
    SysFreeString(name);
    SysFreeString(value);
    return true;
}

FILE *events_out = nullptr;

// Events as they came. A call into the window's process lets further events
// in while it waits, so they are queued, and read in order outside the hook.
struct Heard {
    DWORD event;
    LONG object, child;
};
std::vector<Heard> queue;

void CALLBACK heard(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD)
{
    queue.push_back({event, object, child});
}

// Writes one event's line: what, role, the name's first line, the value.
void tell(HWND w, Heard h)
{
    const char *what = h.event == EVENT_OBJECT_FOCUS         ? "focus"
                       : h.event == EVENT_OBJECT_VALUECHANGE ? "value"
                       : h.event == EVENT_OBJECT_NAMECHANGE  ? "name"
                                                             : nullptr;
    if (!what || h.object != OBJID_CLIENT)
        return;
    IAccessible *acc = nullptr;
    VARIANT id;
    VariantInit(&id);
    if (AccessibleObjectFromEvent(w, h.object, h.child, &acc, &id) != S_OK || !acc)
        return;
    std::string lines;
    if (show(acc, id.lVal, &lines)) {
        size_t name = lines.find("\nname "), value = lines.find("\nvalue "), state = lines.find("\nstate ");
        std::string role = lines.substr(5, name - 5), text = lines.substr(name + 6, value - name - 6);
        text = text.substr(0, text.find('\n'));
        std::fprintf(events_out, "%s %s %s = %s\n", what, role.c_str(), text.c_str(),
                     lines.substr(value + 7, state - value - 7).c_str());
        std::fflush(events_out);
    }
    acc->Release();
}

int follow(HWND w, const char *file)
{
    events_out = std::fopen(file, "ab");
    if (!events_out)
        return fail("no events file", HRESULT_FROM_WIN32(GetLastError()));
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, heard, pid, 0,
                                         WINEVENT_OUTOFCONTEXT);
    if (!hook)
        return fail("no hook", HRESULT_FROM_WIN32(GetLastError()));
    std::fputs("hooked\n", events_out);
    std::fflush(events_out);
    SetTimer(nullptr, 0, 100, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER && !IsWindow(w))
            break;
        DispatchMessageW(&m);
        for (size_t i = 0; i < queue.size(); i++)
            tell(w, queue[i]);
        queue.clear();
    }
    UnhookWinEvent(hook);
    std::fclose(events_out);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool all = argc > 1 && std::strcmp(argv[1], "all") == 0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND w = FindWindowW(L"VelkApplicationGenerator", nullptr);
    if (!w)
        return fail("no window", HRESULT_FROM_WIN32(GetLastError()));
    if (argc > 2 && std::strcmp(argv[1], "events") == 0)
        return follow(w, argv[2]);
    IAccessible *acc = nullptr;
    HRESULT hr = AccessibleObjectFromWindow(w, (DWORD)OBJID_CLIENT, IID_IAccessible, (void **)&acc);
    if (FAILED(hr) || !acc)
        return fail("no client object", hr);
    std::string out;
    if (all) {
        LONG n = 0;
        if ((hr = acc->get_accChildCount(&n)) != S_OK)
            return fail("no child count", hr);
        for (LONG id = 1; id <= n; id++) {
            if (id > 1)
                out += "\n";
            if (!show(acc, id, &out))
                return fail("a child unread", (HRESULT)id);
        }
    } else {
        VARIANT focus;
        VariantInit(&focus);
        if ((hr = acc->get_accFocus(&focus)) != S_OK || focus.vt != VT_I4)
            return fail("no focus", hr);
        if (!show(acc, focus.lVal, &out))
            return fail("the focus unread", (HRESULT)focus.lVal);
    }
    acc->Release();
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}
