// A stand-in for the WebView2 loader and runtime, for the binding's tests.
//
// It exports the loader's entry points (CreateCoreWebView2EnvironmentWithOptions,
// GetAvailableCoreWebView2BrowserVersionString) and the installed runtime's
// (CreateWebViewEnvironmentWithOptionsInternal), and implements just enough of
// the environment, controller, web view, settings and event-argument objects
// to record every call the binding makes. It knows nothing of the binding's
// declarations: each object's vtable is a plain array of function pointers,
// indexed by the slot numbers of the interface tables, and every call into
// the binding's own objects (handlers, options) goes through the slot number
// too. So a slot the binding gets wrong shows up as the wrong name in the
// record, or as an "unexpected" slot.
//
// Completion handlers are called later, from the thread's message loop, as
// the engine does. The test drives the events through the FakeWv2_* exports.
#include <windows.h>

#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The linker defines this symbol at the start of the module being linked, so its address serves as
// this DLL's own module handle. later() passes it as hInstance when it registers the task window's
// class; GetModuleHandleW(nullptr) would name the test program instead of the DLL.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// ---------------------------------------------------------------- the record

std::vector<std::string> g_log;
// Scripts handed to AddScriptToExecuteOnDocumentCreated, in call order; the position here is the
// index FakeWv2_Script takes. The log line for that call carries no script text, so a script with
// line breaks cannot split a line of the record.
std::vector<std::wstring> g_scripts;
// Overwritten by each PostWebMessageAsJson, so a test that wants an earlier message has to look
// for it in the log, where view_post_json also writes the JSON as UTF-8.
std::wstring g_last_posted_json;

// Converts in two passes: the first asks for the size, which counts the terminating zero because
// the length passed is -1. For L"abc" n is 4 and the string is made 3 long. A null pointer becomes
// the text "(null)", which keeps it apart from an empty string in the record.
std::string utf8(const wchar_t* text) {
    if (!text) return "(null)";
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    // Writes n bytes into a string of length n - 1: the last one is the terminating zero, which
    // lands on the string's own terminator. An empty text gives n = 1 and needs no second pass.
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Appends one line to the record, in the order the calls arrive. Tests compare whole lines
// (FakeRuntime::logged) or their beginnings (logged_starting), so the exact wording and spacing of
// a line is part of what they depend on.
void note(std::string line) { g_log.push_back(std::move(line)); }

// Makes the kind of string a COM getter hands out: allocated with CoTaskMemAlloc, owned by the
// caller from then on and freed with CoTaskMemFree. The extra character is the terminating zero,
// so L"abc" copies 4 characters, 8 bytes with Windows' two-byte wchar_t.
wchar_t* co_copy(const std::wstring& text) {
    auto* out = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return out;
}

// ---------------------------------------------------------- raw slot calls

using Vtable = void* const*;

// Calls a COM method by position instead of by declaration. The parameter types of the call are
// deduced from the arguments as written, so they must match the real method's exactly; this is why
// callers write static_cast<void*>(nullptr) for a null pointer, as a bare nullptr would be deduced
// as its own type.
template <class R, class... A>
R call_slot(void* object, int slot, A... args) {
    // A COM object starts with the pointer to its function table, so reading one pointer from the
    // object's address yields the table. The same holds for the fake's Object and for the
    // binding's handlers and options.
    Vtable vtable = *static_cast<Vtable*>(object);
    return reinterpret_cast<R(__stdcall*)(void*, A...)>(vtable[slot])(object, args...);
}

// Slots 0, 1 and 2 are QueryInterface, AddRef and Release on every COM interface, so these three
// helpers work on the fake's objects, the binding's handlers and the network sinks alike.
ULONG add_ref(void* object) { return call_slot<ULONG>(object, 1); }
ULONG release(void* object) { return call_slot<ULONG>(object, 2); }
// The id goes by address, since a REFIID parameter is a reference and is passed as a pointer. On
// success the caller owns the reference in out and has to release it.
HRESULT query(void* object, const GUID& iid, void** out) { return call_slot<HRESULT>(object, 0, &iid, out); }

// ------------------------------------------------------------------ the IIDs

constexpr GUID kIUnknown{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The id read_options asks the app's options object for. An object that does not answer to it is
// recorded as "Options no-interface" and its getters are not called.
constexpr GUID kEnvironmentOptions{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
// Ids in order of interface version, oldest first. The order matters: a Kind takes a pointer and a
// count, so an older runtime is imitated by a smaller count. kEnvironmentOldKind takes 9 of these
// 10 and so stops answering to the last one.
constexpr GUID kEnvironment[] = {
    {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}},
    {0x41f3632b, 0x5ef4, 0x404f, {0xad, 0x82, 0x2d, 0x60, 0x6c, 0x5a, 0x9a, 0x21}},
    {0x80a22ae3, 0xbe7c, 0x4ce2, {0xaf, 0xe1, 0x5a, 0x50, 0x05, 0x6c, 0xde, 0xeb}},
    {0x20944379, 0x6dcf, 0x41d6, {0xa0, 0xa0, 0xab, 0xc0, 0xfc, 0x50, 0xde, 0x0d}},
    {0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}},
    {0xe59ee362, 0xacbd, 0x4857, {0x9a, 0x8e, 0xd3, 0x64, 0x4d, 0x94, 0x59, 0xa9}},
    {0x43c22296, 0x3bbd, 0x43a4, {0x9c, 0x00, 0x5c, 0x0d, 0xf6, 0xdd, 0x29, 0xa2}},
    {0xd6eb91dd, 0xc3d2, 0x45e5, {0xbd, 0x29, 0x6d, 0xc2, 0xbc, 0x4d, 0xe9, 0xcf}},
    {0xf06f41bf, 0x4b5a, 0x49d8, {0xb9, 0xf6, 0xfa, 0x16, 0xcd, 0x29, 0xf2, 0x74}},
    {0xee0eb9df, 0x6f12, 0x46ce, {0xb5, 0x3f, 0x3f, 0x47, 0xb9, 0xc9, 0x28, 0xe0}},
};
constexpr GUID kControllerOptions[] = {
    {0x12aae616, 0x8ccb, 0x44ec, {0xbc, 0xb3, 0xeb, 0x18, 0x31, 0x88, 0x16, 0x35}},
};
constexpr GUID kController[] = {
    {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}},
    {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}},
};
// The web view's 18 interface versions. The count is written by hand in kWebViewKind, so an id
// added here is not answered to until that number grows as well.
constexpr GUID kWebView[] = {
    {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}},
    {0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}},
    {0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}},
    {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}},
    {0xbedb11b8, 0xd63c, 0x11eb, {0xb8, 0xbc, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}},
    {0x499aadac, 0xd92c, 0x4589, {0x8a, 0x75, 0x11, 0x1b, 0xfc, 0x16, 0x77, 0x95}},
    {0x79c24d83, 0x09a3, 0x45ae, {0x94, 0x18, 0x48, 0x7f, 0x32, 0xa5, 0x87, 0x40}},
    {0xe9632730, 0x6e1e, 0x43ab, {0xb7, 0xb8, 0x7b, 0x2c, 0x9e, 0x62, 0xe0, 0x94}},
    {0x4d7b2eab, 0x9fdc, 0x468d, {0xb9, 0x98, 0xa9, 0x26, 0x0b, 0x5e, 0xd6, 0x51}},
    {0xb1690564, 0x6f5a, 0x4983, {0x8e, 0x48, 0x31, 0xd1, 0x14, 0x3f, 0xec, 0xdb}},
    {0x0be78e56, 0xc193, 0x4051, {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}},
    {0x35d69927, 0xbcfa, 0x4566, {0x93, 0x49, 0x6b, 0x3e, 0x0d, 0x15, 0x4c, 0xac}},
    {0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}},
    {0x6daa4f10, 0x4a90, 0x4753, {0x88, 0x98, 0x77, 0xc5, 0xdf, 0x53, 0x41, 0x65}},
    {0x517b2d1d, 0x7dae, 0x4a66, {0xa4, 0xf4, 0x10, 0x35, 0x2f, 0xfb, 0x95, 0x18}},
    {0x0eb34dc9, 0x9f91, 0x41e1, {0x86, 0x39, 0x95, 0xcd, 0x59, 0x43, 0x90, 0x6b}},
    {0x702e75d4, 0xfd44, 0x434d, {0x9d, 0x70, 0x1a, 0x68, 0xa6, 0xb1, 0x19, 0x2a}},
    {0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}},
};
// Nine versions of the settings interface, all served by the same object and the same 39-slot
// table. As above, kSettingsKind repeats the count by hand.
constexpr GUID kSettings[] = {
    {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}},
    {0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}},
    {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}},
    {0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}},
    {0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}},
    {0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}},
    {0x488dc902, 0x35ef, 0x42d2, {0xbc, 0x7d, 0x94, 0xb6, 0x5c, 0x4b, 0xc4, 0x9c}},
    {0x9e6b0e8f, 0x86ad, 0x4e81, {0x81, 0x47, 0xa9, 0xb5, 0xed, 0xb6, 0x86, 0x50}},
    {0x0528a73b, 0xe92d, 0x49f4, {0x92, 0x7a, 0xe5, 0x47, 0xdd, 0xda, 0xa3, 0x7d}},
};
// An array of one id, so that Kind can treat it like the longer lists: pointer plus count. The
// argument objects below follow the same form.
constexpr GUID kNavigationArgs[] = {{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}}};
constexpr GUID kNewWindowArgs[] = {{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}}};
constexpr GUID kDownloadArgs[] = {{0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}}};
constexpr GUID kDownloadOperation[] = {{0x3d6b6cf2, 0xafe1, 0x44c7, {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}}};
constexpr GUID kResourceArgs[] = {{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}}};
constexpr GUID kResourceRequest[] = {{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}}};
constexpr GUID kResourceResponse[] = {{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}}};
// Script dialogs, permissions, dead processes and authentication: the ids of
// Microsoft's generated WebView2.h (the permission arguments answer 1 to 3,
// or 1 and 2 for a runtime before SavesInProfile).
constexpr GUID kScriptDialogArgs[] = {{0x7390bb70, 0xabe0, 0x4843, {0x95, 0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6}}};
// The third id is the one that carries SavesInProfile. kPermissionArgsKind takes all three and
// kPermissionArgsOldKind the first two, so the order here decides what the older runtime lacks.
constexpr GUID kPermissionArgs[] = {
    {0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}},
    {0x74d7127f, 0x9de6, 0x4200, {0x87, 0x34, 0x42, 0xd6, 0xfb, 0x4f, 0xf7, 0x41}},
    {0xe61670bc, 0x3dce, 0x4177, {0x86, 0xd2, 0xc6, 0x29, 0xae, 0x3c, 0xb6, 0xac}},
};
constexpr GUID kProcessFailedArgs[] = {{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}}};
constexpr GUID kNavigationCompletedArgs[] = {
    {0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}}};
constexpr GUID kAuthenticationArgs[] = {{0xef05516f, 0xd897, 0x4f9e, {0xb6, 0x72, 0xd8, 0xe2, 0x30, 0x7a, 0x3f, 0xb0}}};
constexpr GUID kMessageArgs[] = {{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}}};
constexpr GUID kCertificateErrorArgs[] = {
    {0x012193ed, 0x7c13, 0x48ff, {0x96, 0x9d, 0xa8, 0x4c, 0x1f, 0x43, 0x2a, 0x14}}};
// The context menu's: ids of a binding generated from Microsoft's WebView2 metadata.
constexpr GUID kContextMenuArgs[] = {{0xa1d309ee, 0xc03f, 0x11eb, {0x85, 0x29, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}}};
constexpr GUID kContextMenuItems[] = {{0xf562a2f5, 0xc415, 0x45cf, {0xb9, 0x09, 0xd4, 0xb7, 0xc1, 0xe2, 0x76, 0xd3}}};
constexpr GUID kContextMenuItem[] = {{0x7aed49e3, 0xa93f, 0x497a, {0x81, 0x1c, 0x74, 0x9c, 0x6b, 0x6b, 0x6c, 0x65}}};
constexpr GUID kExternalLaunchArgs[] = {{0x07d1a6c3, 0x7175, 0x4ba1, {0x93, 0x06, 0xe5, 0x93, 0xca, 0x07, 0xe4, 0x6c}}};

// ------------------------------------------------------- the fake's objects

int g_live = 0;  // objects of the fake not yet released

// What the objects of one sort have in common. Objects keep a pointer to their Kind and read it
// for QueryInterface and for the record, so a Kind must outlive them; the ones below are constants
// at namespace scope.
struct Kind {
    const char* name;
    const GUID* iids;
    // The number of leading entries of iids that QueryInterface answers to. It may be smaller than
    // the array, which is how an older runtime is made, but must not be larger, since object_query
    // reads that many.
    int iid_count;
    int slots;
    std::vector<const char*> slot_names;  // for the record; "" for unnamed
};

// The common head of each object the fake hands out. The table pointer has to stay the first thing
// in memory, and the structs built on this one append their own fields after it; a virtual
// function here would put a compiler-made pointer in front and break the calls by slot.
struct Object {
    void** vtable;  // first: what the binding calls through
    // Starts at 1 in make(), and that first reference belongs to whoever made the object. The
    // count is a plain number changed without interlocked operations, so an object is to be used
    // from one thread.
    LONG refs;
    const Kind* kind;
    // Run once, when the count reaches zero, to release what the object holds. The functions set
    // here capture the object as a raw pointer: a counted reference to itself would keep the count
    // from ever reaching zero.
    std::function<void()> on_destroy;
};

// Builds the name a call is recorded under, such as "WebView.Navigate" for slot 5. A slot with an
// empty name, or past the end of the list, falls back to its number: slot 13 of the web view
// becomes "WebView.#13".
std::string slot_name(const Object* self, int slot) {
    const char* name = slot < static_cast<int>(self->kind->slot_names.size()) ? self->kind->slot_names[slot] : "";
    return std::string(self->kind->name) + "." + (name && *name ? name : "#" + std::to_string(slot));
}

// Answers to IUnknown and to the ids its Kind lists. Every version gets the same pointer and the
// same table, which works because the later WebView2 interfaces derive from the earlier ones and
// append their methods, so a slot number means the same in each version.
HRESULT __stdcall object_query(Object* self, const GUID* iid, void** out) {
    if (!out) return E_POINTER;
    bool known = *iid == kIUnknown;
    for (int i = 0; i < self->kind->iid_count && !known; ++i) known = *iid == self->kind->iids[i];
    if (!known) {
        *out = nullptr;
        // The out pointer is set to null before this, as the COM rules for QueryInterface ask, so
        // a caller that looks at the pointer instead of the result still sees a failure.
        return E_NOINTERFACE;
    }
    *out = self;
    // The reference given out with the pointer; the caller releases it.
    ++self->refs;
    return S_OK;
}
ULONG __stdcall object_add_ref(Object* self) { return static_cast<ULONG>(++self->refs); }
// Returns the new count. It is copied into a local first, because the object may be gone by the
// time the function returns.
ULONG __stdcall object_release(Object* self) {
    const LONG left = --self->refs;
    if (left == 0) {
        // Runs while the object's fields can still be read: destroy_web_view, for one, walks the
        // view's handler lists and its settings from here. What it releases may destroy further
        // objects, so g_live can already have dropped for those before it drops for this one.
        if (self->on_destroy) self->on_destroy();
        --g_live;
        delete self;
    }
    return static_cast<ULONG>(left);
}

// The default entry of each table slot. The slot number is a template argument because a function
// called through a table does not learn its own position; each number gets its own function that
// can name itself in the record.
template <int Slot>
HRESULT __stdcall unexpected_slot(Object* self) {
    // The suffix tells a wrong or unsupported slot from a supported one. PostWebMessageAsString
    // has a name but no implementation, for example, so calling it records
    // "WebView.PostWebMessageAsString unexpected" and returns E_NOTIMPL.
    note(slot_name(self, Slot) + " unexpected");
    return E_NOTIMPL;
}

// Expands to one assignment per slot number, 0 to kMaxSlots - 1, each pointing at its own
// unexpected_slot instance.
template <int... Slots>
void fill_unexpected(void** vtable, std::integer_sequence<int, Slots...>) {
    ((vtable[Slots] = reinterpret_cast<void*>(&unexpected_slot<Slots>)), ...);
}

// Must exceed the highest slot in use. That is 118 today, the web view's
// remove_LaunchingExternalUriScheme, so the spare entries also catch calls a little past the end
// of an interface.
constexpr int kMaxSlots = 128;

// A vtable of `kind`: IUnknown, everything else "unexpected" until set.
void** new_vtable() {
    // Allocated once per sort of object, from a function-local static at the place that makes the
    // object, and then shared by all objects of that sort. A table is not freed when an object
    // goes.
    auto** vtable = new void*[kMaxSlots];
    fill_unexpected(vtable, std::make_integer_sequence<int, kMaxSlots>{});
    vtable[0] = reinterpret_cast<void*>(&object_query);
    vtable[1] = reinterpret_cast<void*>(&object_add_ref);
    vtable[2] = reinterpret_cast<void*>(&object_release);
    return vtable;
}

// Makes an object with one reference, owned by the caller, and counts it in g_live. T must derive
// from Object. Fields beyond the common head keep their defaults, and on_destroy is empty until
// the caller sets it.
template <class T>
T* make(const Kind& kind, void** vtable) {
    auto* object = new T{};
    object->vtable = vtable;
    object->refs = 1;
    object->kind = &kind;
    ++g_live;
    return object;
}

// Puts a function in a slot. The cast drops its type, so the compiler cannot tell whether the slot
// number and the signature belong together; both have to be matched by hand with the interface.
template <class Fn>
void set(void** vtable, int slot, Fn fn) {
    vtable[slot] = reinterpret_cast<void*>(fn);
}

// -------------------------------------------------- work for the message loop

std::deque<std::function<void()>> g_tasks;
// Made by the first call of later() and kept from then on. A window's messages are handled on the
// thread that created it, so that first call decides which thread's message loop runs the tasks.
HWND g_task_window = nullptr;

// Runs one task for each message. later() posts one message per task, so the two stay in step and
// the tasks run in the order they were queued.
LRESULT CALLBACK task_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP + 7) {
        if (!g_tasks.empty()) {
            // The task is taken off the queue before it runs. It may queue further work or pump
            // messages itself, and then the next message must find the next task and not this one
            // again.
            auto task = std::move(g_tasks.front());
            g_tasks.pop_front();
            task();
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Puts off work until the thread pumps messages. Completion handlers therefore run after the call
// that asked for them has returned, and a test sees no result until it pumps, with pump_until or
// pump_pending.
void later(std::function<void()> task) {
    if (!g_task_window) {
        // The class is this DLL's own: another copy of the fake loaded in the
        // same process registers its own.
        WNDCLASSW cls{};
        cls.lpfnWndProc = task_proc;
        cls.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
        cls.lpszClassName = L"FakeWebView2Tasks";
        ::RegisterClassW(&cls);
        // A message-only window: it is not shown and needs no display, but still receives posted
        // messages.
        g_task_window = ::CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          cls.hInstance, nullptr);
    }
    // Queued before the message is posted, so that the message finds its task. A task holds raw
    // COM pointers, and whoever queues it takes a reference for the wait and has the task release
    // it.
    g_tasks.push_back(std::move(task));
    ::PostMessageW(g_task_window, WM_APP + 7, 0, 0);
}

// ------------------------------------------------------------- the settings

std::vector<const char*> settings_names() {
    // One name per slot, the position being the slot number. From slot 3 on they come in pairs,
    // the getter at an odd number and its setter right after, which fill_settings relies on.
    return {"QueryInterface", "AddRef", "Release",
            "get_IsScriptEnabled", "put_IsScriptEnabled", "get_IsWebMessageEnabled", "put_IsWebMessageEnabled",
            "get_AreDefaultScriptDialogsEnabled", "put_AreDefaultScriptDialogsEnabled", "get_IsStatusBarEnabled",
            "put_IsStatusBarEnabled", "get_AreDevToolsEnabled", "put_AreDevToolsEnabled",
            "get_AreDefaultContextMenusEnabled", "put_AreDefaultContextMenusEnabled", "get_AreHostObjectsAllowed",
            "put_AreHostObjectsAllowed", "get_IsZoomControlEnabled", "put_IsZoomControlEnabled",
            "get_IsBuiltInErrorPageEnabled", "put_IsBuiltInErrorPageEnabled", "get_UserAgent", "put_UserAgent",
            "get_AreBrowserAcceleratorKeysEnabled", "put_AreBrowserAcceleratorKeysEnabled",
            "get_IsPasswordAutosaveEnabled", "put_IsPasswordAutosaveEnabled", "get_IsGeneralAutofillEnabled",
            "put_IsGeneralAutofillEnabled", "get_IsPinchZoomEnabled", "put_IsPinchZoomEnabled",
            "get_IsSwipeNavigationEnabled", "put_IsSwipeNavigationEnabled", "get_HiddenPdfToolbarItems",
            "put_HiddenPdfToolbarItems", "get_IsReputationCheckingRequired", "put_IsReputationCheckingRequired",
            "get_IsNonClientRegionSupportEnabled", "put_IsNonClientRegionSupportEnabled"};
}
const Kind kSettingsKind{"Settings", kSettings, 9, 39, settings_names()};

// The stored value of a property sits at the index of its setter's slot: IsScriptEnabled, with
// getter 3 and setter 4, is values[4]. The array is as long as the slot list, and the indexes of
// getters go unread.
struct Settings : Object {
    BOOL values[39] = {};
};

// Reads what the setter in the next slot stored, hence Slot + 1. The call is recorded before the
// pointer is checked, so a call with a null pointer shows up too.
template <int Slot>
HRESULT __stdcall settings_get(Settings* self, BOOL* value) {
    note(slot_name(self, Slot));
    if (!value) return E_POINTER;
    *value = self->values[Slot + 1];
    return S_OK;
}
// Records the name with the value, for example "Settings.put_IsScriptEnabled 0", and stores the
// value so that the matching getter returns it.
template <int Slot>
HRESULT __stdcall settings_put(Settings* self, BOOL value) {
    note(slot_name(self, Slot) + " " + std::to_string(value));
    self->values[Slot] = value;
    return S_OK;
}

// Pair p covers slots 2p + 3 and 2p + 4: pair 0 gives 3 and 4, pair 17 gives 37 and 38. Pairs 9
// and 15 work out to 21 and 33, the two properties that are not BOOLs, and are skipped so that a
// call there is recorded as unexpected.
template <int... Pairs>
void fill_settings(void** vtable, std::integer_sequence<int, Pairs...>) {
    // Boolean properties: get at an odd slot, put right after it; slots 21-22
    // (UserAgent, a string) and 33-34 (an enum) stay unexpected.
    ((Pairs * 2 + 3 == 21 || Pairs * 2 + 3 == 33
          ? void()
          : (set(vtable, Pairs * 2 + 3, &settings_get<Pairs * 2 + 3>), set(vtable, Pairs * 2 + 4, &settings_put<Pairs * 2 + 4>))),
     ...);
}

Settings* new_settings() {
    static void** vtable = [] {
        void** v = new_vtable();
        // Eighteen pairs, 0 to 17, reach slot 38, the last of the 39. A property added to the
        // interface needs another pair here as well as names and a larger values array.
        fill_settings(v, std::make_integer_sequence<int, 18>{});
        return v;
    }();
    auto* settings = make<Settings>(kSettingsKind, vtable);
    // The engine's defaults: every switch on but the ones nobody asked for.
    for (BOOL& value : settings->values) value = TRUE;
    return settings;
}

// ------------------------------------------------------------- event lists

struct Handlers {
    std::map<INT64, void*> registered;  // token -> handler (one reference each)
    // Tokens start at 1 and are not reused within a list, so the 0 of a token that was not filled
    // in matches no handler.
    INT64 next = 1;

    // Takes a reference for as long as the handler is registered. The same handler added twice
    // gets two tokens and two references, and is then called twice for each event.
    HRESULT add(void* handler, INT64* token) {
        if (!handler || !token) return E_POINTER;
        add_ref(handler);
        *token = next++;
        registered[*token] = handler;
        return S_OK;
    }
    HRESULT remove(INT64 token) {
        const auto found = registered.find(token);
        // An unknown token, or one already removed, is refused, so removing the same registration
        // twice shows as E_INVALIDARG.
        if (found == registered.end()) return E_INVALIDARG;
        void* handler = found->second;
        // Taken out of the map before the release. Releasing may destroy the handler, and code
        // that runs then and comes back to this list must not find it there.
        registered.erase(found);
        release(handler);
        return S_OK;
    }
    void clear() {
        // The entries are moved aside first for the same reason: a handler that is destroyed
        // during the loop may call remove() on this list, which would upset the iteration if the
        // loop ran over the member itself.
        auto all = std::move(registered);
        registered.clear();
        for (auto& [token, handler] : all) release(handler);
    }
    // Calls Invoke (slot 3) of every handler with (sender, args); the first failure.
    HRESULT fire(void* sender, void* args) {
        HRESULT result = S_OK;
        // The handlers to call are fixed before the first is called, in token order and so in the
        // order they were added. One that is removed during the event is still called this time,
        // and one that is added has to wait for the next.
        std::vector<void*> now;
        for (auto& [token, handler] : registered) {
            // The extra reference keeps a handler alive through its own call even if it, or one
            // before it, removes the registration.
            add_ref(handler);
            now.push_back(handler);
        }
        for (void* handler : now) {
            const HRESULT hr = call_slot<HRESULT>(handler, 3, sender, args);
            // Only the first failure is kept, and the remaining handlers are called all the same.
            // With results S_OK, E_FAIL and E_ABORT, the event reports E_FAIL.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            release(handler);
        }
        return result;
    }
};

// -------------------------------------------------------------- the web view

struct WebView;
WebView* g_view = nullptr;  // the newest web view, while it lives

std::vector<const char*> web_view_names() {
    // Sized to 119 so that the highest slot, 118, has an entry. Slots left empty are recorded by
    // number. The assignments are not in numeric order; only the index counts.
    std::vector<const char*> names(119, "");
    names[3] = "get_Settings";
    names[4] = "get_Source";
    names[5] = "Navigate";
    names[6] = "NavigateToString";
    names[7] = "add_NavigationStarting";
    names[8] = "remove_NavigationStarting";
    names[9] = "add_ContentLoading";
    names[10] = "remove_ContentLoading";
    names[15] = "add_NavigationCompleted";
    names[16] = "remove_NavigationCompleted";
    names[11] = "add_SourceChanged";
    names[12] = "remove_SourceChanged";
    names[17] = "add_FrameNavigationStarting";
    names[18] = "remove_FrameNavigationStarting";
    names[43] = "Stop";
    names[21] = "add_ScriptDialogOpening";
    names[22] = "remove_ScriptDialogOpening";
    names[23] = "add_PermissionRequested";
    names[24] = "remove_PermissionRequested";
    names[25] = "add_ProcessFailed";
    names[26] = "remove_ProcessFailed";
    names[27] = "AddScriptToExecuteOnDocumentCreated";
    names[31] = "Reload";
    names[32] = "PostWebMessageAsJson";
    names[33] = "PostWebMessageAsString";
    names[34] = "add_WebMessageReceived";
    names[35] = "remove_WebMessageReceived";
    names[44] = "add_NewWindowRequested";
    names[45] = "remove_NewWindowRequested";
    names[55] = "add_WebResourceRequested";
    names[56] = "remove_WebResourceRequested";
    names[57] = "AddWebResourceRequestedFilter";
    names[75] = "add_DownloadStarting";
    names[76] = "remove_DownloadStarting";
    names[97] = "add_BasicAuthenticationRequested";
    names[98] = "remove_BasicAuthenticationRequested";
    names[100] = "add_ContextMenuRequested";
    names[101] = "remove_ContextMenuRequested";
    names[106] = "add_ServerCertificateErrorDetected";
    names[107] = "remove_ServerCertificateErrorDetected";
    names[117] = "add_LaunchingExternalUriScheme";
    names[118] = "remove_LaunchingExternalUriScheme";
    return names;
}
const Kind kWebViewKind{"WebView", kWebView, 18, 119, web_view_names()};

// One handler list per event, which view_add and view_remove reach through a member pointer. A
// list added here also needs its two slots in new_web_view, their names in web_view_names and a
// place in destroy_web_view, or its handlers would keep their references.
struct WebView : Object {
    Settings* settings = nullptr;
    std::wstring source;
    Handlers navigation, messages, new_window, resources, downloads;
    Handlers frame_navigation, source_changed, certificate_errors, external_launches;
    Handlers dialogs, permissions, failures, authentication, context_menus;
    Handlers content_loading, completed;
    // Numbers the ids given to added scripts, per view: "script-1", "script-2". A script added
    // without a handler does not use up a number.
    int scripts = 0;
};

// Runs when the view's last reference goes. Dropping the handlers here also ends any cycle in
// which a handler held something that depended on the view's registration.
void destroy_web_view(WebView* self) {
    for (Handlers* list : {&self->navigation, &self->messages, &self->new_window, &self->resources, &self->downloads,
                           &self->frame_navigation, &self->source_changed, &self->certificate_errors,
                           &self->external_launches, &self->dialogs, &self->permissions, &self->failures,
                           &self->authentication, &self->context_menus, &self->content_loading, &self->completed}) {
        list->clear();
    }
    if (self->settings) release(self->settings);
    // The global is cleared only if it still points here. When a newer view exists, the death of
    // an older one must leave it alone.
    if (g_view == self) g_view = nullptr;
}

// Each call gives out another reference to the one settings object that the view keeps for its
// whole life, so changes made through one pointer are seen through the others.
HRESULT __stdcall view_get_settings(WebView* self, void** out) {
    note("WebView.get_Settings");
    add_ref(self->settings);
    *out = self->settings;
    return S_OK;
}
HRESULT __stdcall view_get_source(WebView* self, LPWSTR* out) {
    *out = co_copy(self->source);
    return S_OK;
}
// Takes on the address at once but raises no event. A test that wants NavigationStarting or
// NavigationCompleted to follow has to fire them through the exports.
HRESULT __stdcall view_navigate(WebView* self, LPCWSTR uri) {
    note("WebView.Navigate " + utf8(uri));
    self->source = uri ? uri : L"";
    return S_OK;
}
int g_refused_add_slot = -1;  // an add_* slot that answers E_FAIL (FakeWv2_RefuseHandlerAt)

// One function body for all add_* methods: List picks the handler list, and Slot is repeated as a
// template argument because the record and the refusal both need it. It has to equal the position
// the function is set at.
template <Handlers WebView::*List, int Slot>
HRESULT __stdcall view_add(WebView* self, void* handler, INT64* token) {
    note(slot_name(self, Slot));
    // Checked after the call is recorded, so a refused registration still appears in the log. No
    // handler is stored and the token is left as it was.
    if (Slot == g_refused_add_slot) return E_FAIL;
    return (self->*List).add(handler, token);
}
// Records the removal even when the token is unknown; the result then tells the caller, as
// Handlers::remove returns E_INVALIDARG.
template <Handlers WebView::*List, int Slot>
HRESULT __stdcall view_remove(WebView* self, INT64 token) {
    note(slot_name(self, Slot));
    return (self->*List).remove(token);
}
std::wstring g_last_html;  // the newest NavigateToString
HRESULT __stdcall view_navigate_to_string(WebView*, LPCWSTR html) {
    note("WebView.NavigateToString");
    g_last_html = html ? html : L"";
    return S_OK;
}
HRESULT __stdcall view_reload(WebView*) {
    note("WebView.Reload");
    return S_OK;
}
// Stores the script at once but answers later, through the message loop. The task captures the
// handler and the finished id and not the view, so it can still run after the view has been
// released.
HRESULT __stdcall view_add_script(WebView* self, LPCWSTR script, void* handler) {
    note("WebView.AddScriptToExecuteOnDocumentCreated");
    g_scripts.push_back(script ? script : L"");
    if (handler) {
        add_ref(handler);
        const std::wstring id = L"script-" + std::to_wstring(++self->scripts);
        later([handler, id] {
            // The completion handler gets a result and the script's id. The id's text belongs to
            // the task and lasts only for this call, so a handler that wants to keep it must copy
            // it.
            call_slot<HRESULT>(handler, 3, S_OK, id.c_str());
            release(handler);
        });
    }
    return S_OK;
}
HRESULT __stdcall view_stop(WebView*) {
    note("WebView.Stop");
    return S_OK;
}
HRESULT __stdcall view_post_json(WebView*, LPCWSTR json) {
    note("WebView.PostWebMessageAsJson " + utf8(json));
    g_last_posted_json = json ? json : L"";
    return S_OK;
}
// Only records the filter and does not apply it: FakeWv2_FireWebResourceRequested raises the event
// for whatever address the test gives, matched by a filter or not.
HRESULT __stdcall view_add_filter(WebView*, LPCWSTR uri, INT32 context) {
    note("WebView.AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(context));
    return S_OK;
}

// Builds the table on the first call and shares it between views. In each add and remove line the
// slot stands twice, as the table position and as the template argument that names it; the two
// have to agree, or the record would name the wrong method.
WebView* new_web_view() {
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &view_get_settings);
        set(v, 4, &view_get_source);
        set(v, 5, &view_navigate);
        set(v, 6, &view_navigate_to_string);
        set(v, 21, &view_add<&WebView::dialogs, 21>);
        set(v, 22, &view_remove<&WebView::dialogs, 22>);
        set(v, 23, &view_add<&WebView::permissions, 23>);
        set(v, 24, &view_remove<&WebView::permissions, 24>);
        set(v, 25, &view_add<&WebView::failures, 25>);
        set(v, 26, &view_remove<&WebView::failures, 26>);
        set(v, 31, &view_reload);
        set(v, 97, &view_add<&WebView::authentication, 97>);
        set(v, 98, &view_remove<&WebView::authentication, 98>);
        set(v, 7, &view_add<&WebView::navigation, 7>);
        set(v, 8, &view_remove<&WebView::navigation, 8>);
        set(v, 9, &view_add<&WebView::content_loading, 9>);
        set(v, 10, &view_remove<&WebView::content_loading, 10>);
        set(v, 15, &view_add<&WebView::completed, 15>);
        set(v, 16, &view_remove<&WebView::completed, 16>);
        set(v, 11, &view_add<&WebView::source_changed, 11>);
        set(v, 12, &view_remove<&WebView::source_changed, 12>);
        set(v, 17, &view_add<&WebView::frame_navigation, 17>);
        set(v, 18, &view_remove<&WebView::frame_navigation, 18>);
        set(v, 43, &view_stop);
        set(v, 100, &view_add<&WebView::context_menus, 100>);
        set(v, 101, &view_remove<&WebView::context_menus, 101>);
        set(v, 106, &view_add<&WebView::certificate_errors, 106>);
        set(v, 107, &view_remove<&WebView::certificate_errors, 107>);
        set(v, 117, &view_add<&WebView::external_launches, 117>);
        set(v, 118, &view_remove<&WebView::external_launches, 118>);
        set(v, 27, &view_add_script);
        set(v, 32, &view_post_json);
        set(v, 34, &view_add<&WebView::messages, 34>);
        set(v, 35, &view_remove<&WebView::messages, 35>);
        set(v, 44, &view_add<&WebView::new_window, 44>);
        set(v, 45, &view_remove<&WebView::new_window, 45>);
        set(v, 55, &view_add<&WebView::resources, 55>);
        set(v, 56, &view_remove<&WebView::resources, 56>);
        set(v, 57, &view_add_filter);
        set(v, 75, &view_add<&WebView::downloads, 75>);
        set(v, 76, &view_remove<&WebView::downloads, 76>);
        return v;
    }();
    auto* view = make<WebView>(kWebViewKind, vtable);
    view->settings = new_settings();
    view->on_destroy = [view] { destroy_web_view(view); };
    // From here on the Fire exports act on this view. If it dies, g_view becomes null even when an
    // older view still lives, and the exports return E_UNEXPECTED.
    g_view = view;
    return view;
}

// ------------------------------------------------------------ the controller

std::vector<const char*> controller_names() {
    std::vector<const char*> names(28, "");
    names[3] = "get_IsVisible";
    names[4] = "put_IsVisible";
    names[5] = "get_Bounds";
    names[6] = "put_Bounds";
    names[12] = "MoveFocus";
    names[23] = "NotifyParentWindowPositionChanged";
    names[24] = "Close";
    names[25] = "get_CoreWebView2";
    names[26] = "get_DefaultBackgroundColor";
    names[27] = "put_DefaultBackgroundColor";
    return names;
}
const Kind kControllerKind{"Controller", kController, 2, 28, controller_names()};

// Holds one reference to its view until Close or its own end, whichever comes first.
struct Controller : Object {
    WebView* view = nullptr;
};

HRESULT __stdcall controller_put_visible(Controller*, BOOL visible) {
    note("Controller.put_IsVisible " + std::to_string(visible));
    return S_OK;
}
// The rectangle is written as left, top, right, bottom, not as a size. A view of 300 by 200 at 10,
// 20 is recorded as "Controller.put_Bounds 10 20 310 220".
HRESULT __stdcall controller_put_bounds(Controller*, RECT bounds) {
    note("Controller.put_Bounds " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
         std::to_string(bounds.right) + " " + std::to_string(bounds.bottom));
    return S_OK;
}
HRESULT __stdcall controller_move_focus(Controller*, INT32 reason) {
    note("Controller.MoveFocus " + std::to_string(reason));
    return S_OK;
}
// The host's report that its window (or an ancestor) moved, apart from the
// view's bounds; the engine answers nothing. NotifyParentWindowPositionChanged on
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2controller
HRESULT __stdcall controller_notify_moved(Controller*) {
    note("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
}
// Gives up the controller's reference to the view. The view dies here only if no one else holds
// it; a binding that kept a reference keeps it alive, and FakeWv2_HasView goes on answering 1. A
// second Close is recorded and does nothing more.
HRESULT __stdcall controller_close(Controller* self) {
    note("Controller.Close");
    if (self->view) {
        release(self->view);
        self->view = nullptr;
    }
    return S_OK;
}
HRESULT __stdcall controller_get_view(Controller* self, void** out) {
    note("Controller.get_CoreWebView2");
    // After Close there is no view to give out, so a binding that asks for it too late gets a
    // failure and not a dead pointer.
    if (!self->view) return E_UNEXPECTED;
    add_ref(self->view);
    *out = self->view;
    return S_OK;
}
HRESULT __stdcall controller_put_background(Controller*, DWORD argb_bytes) {
    // Four bytes in memory order A, R, G, B.
    const auto* b = reinterpret_cast<const BYTE*>(&argb_bytes);
    // Room for the longest case: the name takes 37 characters and four parts such as " A=255" take
    // 24, so 61 and the terminating zero fit in 64. The bytes FF 10 20 30 are recorded as A=255
    // R=16 G=32 B=48.
    char text[64];
    std::snprintf(text, sizeof text, "Controller.put_DefaultBackgroundColor A=%u R=%u G=%u B=%u", b[0], b[1], b[2], b[3]);
    note(text);
    return S_OK;
}

// Makes the controller together with its web view. The view is therefore the newest one, and
// reachable by the exports, before the binding's completion handler has heard of either.
Controller* new_controller() {
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 4, &controller_put_visible);
        set(v, 6, &controller_put_bounds);
        set(v, 12, &controller_move_focus);
        set(v, 23, &controller_notify_moved);
        set(v, 24, &controller_close);
        set(v, 25, &controller_get_view);
        set(v, 27, &controller_put_background);
        return v;
    }();
    auto* controller = make<Controller>(kControllerKind, vtable);
    controller->view = new_web_view();
    controller->on_destroy = [controller] {
        // Skipped when Close has already released the view and cleared the pointer, so the
        // reference is not given back twice.
        if (controller->view) release(controller->view);
    };
    return controller;
}

// ---------------------------------------------------- the controller options

const Kind kControllerOptionsKind{
    "ControllerOptions", kControllerOptions, 1, 7,
    {"", "", "", "get_ProfileName", "put_ProfileName", "get_IsInPrivateModeEnabled", "put_IsInPrivateModeEnabled"}};

struct ControllerOptions : Object {
    BOOL private_mode = TRUE;  // so that leaving it alone shows
};

HRESULT __stdcall options_put_private(ControllerOptions* self, BOOL value) {
    // The stored value comes back in the log line of CreateCoreWebView2ControllerWithOptions, so a
    // test can check both that the option was set and that the same options object was passed on.
    note("ControllerOptions.put_IsInPrivateModeEnabled " + std::to_string(value));
    self->private_mode = value;
    return S_OK;
}
HRESULT __stdcall options_put_profile(ControllerOptions*, LPCWSTR name) {
    note("ControllerOptions.put_ProfileName " + utf8(name));
    return S_OK;
}

// --------------------------------------------------------- the environment

bool g_offer_controller_options = true;
// A failure here holds for each creation until it is set back to S_OK, and is returned at once.
// create_environment tests it before the countdown below, which therefore does not move while this
// is a failure.
HRESULT g_environment_result = S_OK;
// Failures still to come from the next creations, and whether they are
// reported to the handler (else returned at once).
int g_environment_failures = 0;
HRESULT g_environment_failure = S_OK;
bool g_environment_failure_reported = false;
// Read when the queued task runs, not when the controller is asked for, so a change made between
// the request and the next pumping of messages still takes effect.
HRESULT g_controller_result = S_OK;

std::vector<const char*> environment_names() {
    std::vector<const char*> names(23, "");
    names[3] = "CreateCoreWebView2Controller";
    names[4] = "CreateWebResourceResponse";
    names[5] = "get_BrowserVersionString";
    names[20] = "CreateCoreWebView2ControllerOptions";
    names[21] = "CreateCoreWebView2ControllerWithOptions";
    return names;
}
const Kind kEnvironmentKind{"Environment", kEnvironment, 10, 23, environment_names()};
// Differs from the kind above only in the count. Asking for the tenth interface fails, and a
// binding has to fall back to creating its controller without options.
const Kind kEnvironmentOldKind{"Environment", kEnvironment, 9, 23, environment_names()};  // no Environment10

// Keeps what the binding passed to CreateWebResourceResponse. FakeWv2_FireWebResourceRequested
// reads these fields directly, so none of the interface's own methods are implemented and a call
// to one is recorded as unexpected.
struct Response : Object {
    IStream* content = nullptr;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
};
const Kind kResponseKind{"Response", kResourceResponse, 1, 10,
                         {"", "", "", "get_Content", "put_Content", "get_Headers", "get_StatusCode", "put_StatusCode",
                          "get_ReasonPhrase", "put_ReasonPhrase"}};

// Shared end of both ways to create a controller. The caller must have taken a reference on the
// handler, which the task gives back after the call.
void finish_controller(void* handler) {
    later([handler] {
        if (FAILED(g_controller_result)) {
            // A failed creation is told to the handler with a null controller, while the call that
            // asked for it has already returned S_OK. Both paths have to be handled by the
            // binding.
            call_slot<HRESULT>(handler, 3, g_controller_result, static_cast<void*>(nullptr));
        } else {
            Controller* controller = new_controller();
            call_slot<HRESULT>(handler, 3, S_OK, static_cast<void*>(controller));
            // Drops the fake's own reference once the handler has returned. The controller lives
            // on only if the handler took one; otherwise it and its view are destroyed here.
            release(controller);
        }
        release(handler);
    });
}

HRESULT __stdcall environment_create_controller(Object*, HWND parent, void* handler) {
    note("Environment.CreateCoreWebView2Controller parent=" + std::string(parent ? "window" : "null"));
    if (!handler) return E_POINTER;
    // The handler has to live until the message loop gets to the task, which may be long after the
    // caller has let go of its own reference.
    add_ref(handler);
    finish_controller(handler);
    return S_OK;
}
// Hands out an object with its first reference, which becomes the caller's. Only the setters for
// the profile name and the private mode are implemented; the getters are recorded as unexpected.
HRESULT __stdcall environment_create_options(Object*, void** out) {
    note("Environment.CreateCoreWebView2ControllerOptions");
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 4, &options_put_profile);
        set(v, 6, &options_put_private);
        return v;
    }();
    *out = make<ControllerOptions>(kControllerOptionsKind, vtable);
    return S_OK;
}
HRESULT __stdcall environment_create_with_options(Object*, HWND parent, void* options, void* handler) {
    // Stands for "no options object given" in the record. An object whose setter was not called
    // shows 1, and one that was set to FALSE shows 0, so the three cases can be told apart.
    BOOL private_mode = -1;
    // The pointer is taken to be an object made by environment_create_options. Reading the field
    // directly works because QueryInterface gives out the object's own address for each interface.
    if (options) private_mode = static_cast<ControllerOptions*>(options)->private_mode;
    note("Environment.CreateCoreWebView2ControllerWithOptions parent=" + std::string(parent ? "window" : "null") +
         " private=" + std::to_string(private_mode));
    if (!handler) return E_POINTER;
    add_ref(handler);
    finish_controller(handler);
    return S_OK;
}
HRESULT __stdcall environment_create_response(Object*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                              void** out) {
    note("Environment.CreateWebResourceResponse " + std::to_string(status));
    static void** vtable = new_vtable();
    auto* response = make<Response>(kResponseKind, vtable);
    response->content = content;
    // The stream belongs to the binding, so the response takes its own reference, given back in
    // on_destroy. A response without a body has a null stream.
    if (content) content->AddRef();
    response->status = status;
    response->reason = reason ? reason : L"";
    response->headers = headers ? headers : L"";
    response->on_destroy = [response] {
        if (response->content) response->content->Release();
    };
    *out = response;
    return S_OK;
}
HRESULT __stdcall environment_version(Object*, LPWSTR* out);

Object* new_environment() {
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &environment_create_controller);
        set(v, 4, &environment_create_response);
        set(v, 5, &environment_version);
        set(v, 20, &environment_create_options);
        set(v, 21, &environment_create_with_options);
        return v;
    }();
    // The kind is chosen when the environment is made. A later FakeWv2_OfferControllerOptions
    // changes the environments that follow and not the ones already handed out.
    return make<Object>(g_offer_controller_options ? kEnvironmentKind : kEnvironmentOldKind, vtable);
}

// ------------------------------------------------------ runtime and options

bool g_runtime_present = true;
// Used by the loader's version query and by the environment's own get_BrowserVersionString, so the
// two agree. It keeps its last value when the runtime is made absent.
std::wstring g_runtime_version = L"120.0.2210.91";

HRESULT __stdcall environment_version(Object*, LPWSTR* out) {
    *out = co_copy(g_runtime_version);
    return S_OK;
}

// Reads the app's options object through its slots, as the engine would.
void read_options(void* unknown) {
    if (!unknown) {
        note("Options none");
        return;
    }
    void* options = nullptr;
    // Goes through QueryInterface as well, so an options object that forgets one of its ids is
    // caught here. The reference it returns is given back at the end.
    if (FAILED(query(unknown, kEnvironmentOptions, &options)) || !options) {
        note("Options no-interface");
        return;
    }
    const struct {
        int slot;
        const char* name;
    } getters[] = {{3, "AdditionalBrowserArguments"}, {5, "Language"}, {7, "TargetCompatibleBrowserVersion"}};
    for (const auto& getter : getters) {
        LPWSTR value = nullptr;
        const HRESULT hr = call_slot<HRESULT>(options, getter.slot, &value);
        // Tells three outcomes apart: "failed" when the getter returned an error, "(null)" when it
        // succeeded without a string, and otherwise the text. The string is the caller's to free,
        // and freeing a null pointer does nothing.
        note(std::string("Options.") + getter.name + " " + (SUCCEEDED(hr) ? utf8(value) : "failed"));
        ::CoTaskMemFree(value);
    }
    // Starts at a value that is neither TRUE nor FALSE, so a getter that fails or writes nothing
    // shows as -1 in the record.
    BOOL sso = -1;
    call_slot<HRESULT>(options, 9, &sso);
    note("Options.AllowSingleSignOnUsingOSPrimaryAccount " + std::to_string(sso));
    release(options);
}

// Shared by the loader's and the runtime's entry points. The order of checks is fixed: no handler,
// then the lasting failure, then the counted ones, then success. With two counted failures set,
// the first two calls fail and the third makes an environment.
HRESULT create_environment(void* handler) {
    if (!handler) return E_POINTER;
    if (FAILED(g_environment_result)) return g_environment_result;
    if (g_environment_failures > 0) {
        --g_environment_failures;
        // The at-once kind returns without touching the handler: no reference is taken and it is
        // not called later. The counter has already gone down, so this attempt is used up.
        if (!g_environment_failure_reported) return g_environment_failure;
        // Reported to the completed handler with no environment, as Microsoft
        // describes a failed creation (errorCode, a null environment):
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/
        //   icorewebview2createcorewebview2environmentcompletedhandler
        add_ref(handler);
        // Copied now because the global may be set to another value before the task runs. The
        // attempt reports the failure it was made under.
        const HRESULT failure = g_environment_failure;
        later([handler, failure] {
            call_slot<HRESULT>(handler, 3, failure, static_cast<void*>(nullptr));
            release(handler);
        });
        return S_OK;
    }
    add_ref(handler);
    later([handler] {
        // Made inside the task, so g_live does not count the environment until messages have been
        // pumped. It survives the task only if the handler keeps a reference.
        Object* environment = new_environment();
        call_slot<HRESULT>(handler, 3, S_OK, static_cast<void*>(environment));
        release(environment);
        release(handler);
    });
    return S_OK;
}

// ---------------------------------------------------------- event arguments

struct NavigationArgs : Object {
    std::wstring uri;
    bool unreadable = false;  // get_Uri fails, as it may when the engine is out of memory
    BOOL cancel = FALSE;
    UINT64 id = 0;
};
// Each navigation's id, as the engine numbers them; the newest one's, for the
// events that follow it.
UINT64 g_next_navigation_id = 1;
// Set by FakeWv2_FireNavigationStarting and read by FakeWv2_FireNavigationCompleted. Frame
// navigations draw from the same number sequence but leave this alone: after main frame 1 and
// frame 2, a completion still reports 1.
UINT64 g_last_navigation_id = 0;
const Kind kNavigationArgsKind{"NavigationStartingEventArgs", kNavigationArgs, 1, 10,
                               {"", "", "", "get_Uri", "get_IsUserInitiated", "get_IsRedirected",
                                "get_RequestHeaders", "get_Cancel", "put_Cancel", "get_NavigationId"}};
HRESULT __stdcall navigation_uri(NavigationArgs* self, LPWSTR* out) {
    // Sets the out pointer to null along with the failure, so a binding that frees the string
    // regardless has nothing to free.
    if (self->unreadable) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall navigation_get_cancel(NavigationArgs* self, BOOL* out) {
    *out = self->cancel;
    return S_OK;
}
HRESULT __stdcall navigation_id(NavigationArgs* self, UINT64* out) {
    *out = self->id;
    return S_OK;
}
HRESULT __stdcall navigation_put_cancel(NavigationArgs* self, BOOL cancel) {
    note("NavigationStartingEventArgs.put_Cancel " + std::to_string(cancel));
    self->cancel = cancel;
    return S_OK;
}

// Serves main-frame and frame navigations alike. Each call uses up an id. A null address makes
// get_Uri fail instead of returning an empty text, so the two cases stay different for the
// binding.
NavigationArgs* new_navigation_args(const wchar_t* uri) {
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &navigation_uri);
        set(v, 7, &navigation_get_cancel);
        set(v, 8, &navigation_put_cancel);
        set(v, 9, &navigation_id);
        return v;
    }();
    auto* args = make<NavigationArgs>(kNavigationArgsKind, vtable);
    args->id = g_next_navigation_id++;
    args->uri = uri ? uri : L"";
    args->unreadable = uri == nullptr;
    return args;
}

struct NewWindowArgs : Object {
    std::wstring uri;
    BOOL handled = FALSE;
    BOOL user_initiated = FALSE;
    bool window_given = false;
};
const Kind kNewWindowArgsKind{"NewWindowRequestedEventArgs", kNewWindowArgs, 1, 11,
                              {"", "", "", "get_Uri", "put_NewWindow", "get_NewWindow", "put_Handled", "get_Handled",
                               "get_IsUserInitiated", "GetDeferral", "get_WindowFeatures"}};
HRESULT __stdcall new_window_uri(NewWindowArgs* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall new_window_put_window(NewWindowArgs* self, void* window) {
    note("NewWindowRequestedEventArgs.put_NewWindow");
    // Follows the last call: passing null after a window counts as no window given. Only the fact
    // is kept, not the pointer, so no reference is taken.
    self->window_given = window != nullptr;
    return S_OK;
}
HRESULT __stdcall new_window_put_handled(NewWindowArgs* self, BOOL handled) {
    note("NewWindowRequestedEventArgs.put_Handled " + std::to_string(handled));
    self->handled = handled;
    return S_OK;
}
// TRUE "if the new window request was initiated through a user gesture such
// as selecting an anchor tag with target" (the engine's popup blocker is off
// in a web view; the flag is what tells a click from a script's window.open)
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2newwindowrequestedeventargs#get_isuserinitiated).
HRESULT __stdcall new_window_user_initiated(NewWindowArgs* self, BOOL* out) {
    *out = self->user_initiated;
    return S_OK;
}

// Lives apart from the event's arguments, because a binding may hold it long after the starting
// event to learn how the download ended. Its state and reason stay 0 until FakeWv2_FinishDownload
// sets them.
struct DownloadOperation : Object {
    std::wstring uri;
    std::wstring disposition;
    std::wstring result_path;
    INT32 state = 0;
    INT32 reason = 0;
    Handlers state_changed;
};
const Kind kDownloadOperationKind{"DownloadOperation", kDownloadOperation, 1, 22,
                                  {"", "", "", "add_BytesReceivedChanged", "remove_BytesReceivedChanged",
                                   "add_EstimatedEndTimeChanged", "remove_EstimatedEndTimeChanged", "add_StateChanged",
                                   "remove_StateChanged", "get_Uri", "get_ContentDisposition", "get_MimeType",
                                   "get_TotalBytesToReceive", "get_BytesReceived", "get_EstimatedEndTime",
                                   "get_ResultFilePath", "get_State", "get_InterruptReason", "Cancel", "Pause",
                                   "Resume", "get_CanResume"}};
// The newest download's operation while anyone holds it. The engine itself
// lets go of it once the starting event is over; after that it reports the
// download only to whoever kept the operation.
DownloadOperation* g_download = nullptr;

HRESULT __stdcall operation_add_state(DownloadOperation* self, void* handler, INT64* token) {
    note("DownloadOperation.add_StateChanged");
    return self->state_changed.add(handler, token);
}
HRESULT __stdcall operation_remove_state(DownloadOperation* self, INT64 token) {
    note("DownloadOperation.remove_StateChanged");
    return self->state_changed.remove(token);
}
HRESULT __stdcall operation_uri(DownloadOperation* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall operation_disposition(DownloadOperation* self, LPWSTR* out) {
    *out = co_copy(self->disposition);
    return S_OK;
}
HRESULT __stdcall operation_path(DownloadOperation* self, LPWSTR* out) {
    *out = co_copy(self->result_path);
    return S_OK;
}
HRESULT __stdcall operation_state(DownloadOperation* self, INT32* out) {
    *out = self->state;
    return S_OK;
}
HRESULT __stdcall operation_reason(DownloadOperation* self, INT32* out) {
    *out = self->reason;
    return S_OK;
}

struct DownloadArgs : Object {
    // One reference, given back by FakeWv2_FireDownloadStarting and not by an on_destroy, since
    // these arguments have none.
    DownloadOperation* operation = nullptr;
    BOOL cancel = FALSE;
    BOOL handled = FALSE;
    std::wstring result_path;
};
const Kind kDownloadArgsKind{"DownloadStartingEventArgs", kDownloadArgs, 1, 11,
                             {"", "", "", "get_DownloadOperation", "get_Cancel", "put_Cancel", "get_ResultFilePath",
                              "put_ResultFilePath", "get_Handled", "put_Handled", "GetDeferral"}};
HRESULT __stdcall download_operation(DownloadArgs* self, void** out) {
    add_ref(self->operation);
    *out = self->operation;
    return S_OK;
}
HRESULT __stdcall download_put_cancel(DownloadArgs* self, BOOL cancel) {
    note("DownloadStartingEventArgs.put_Cancel " + std::to_string(cancel));
    self->cancel = cancel;
    return S_OK;
}
HRESULT __stdcall download_get_path(DownloadArgs* self, LPWSTR* out) {
    *out = co_copy(self->result_path);
    return S_OK;
}
HRESULT __stdcall download_put_path(DownloadArgs* self, LPCWSTR path) {
    note("DownloadStartingEventArgs.put_ResultFilePath " + utf8(path));
    // Replaces the proposed path. The export copies the final value back to the test and into the
    // operation, so get_ResultFilePath on the operation agrees with what was chosen here.
    self->result_path = path ? path : L"";
    return S_OK;
}
HRESULT __stdcall download_put_handled(DownloadArgs* self, BOOL handled) {
    note("DownloadStartingEventArgs.put_Handled " + std::to_string(handled));
    self->handled = handled;
    return S_OK;
}

struct ResourceRequest : Object {
    std::wstring uri;
};
const Kind kResourceRequestKind{"WebResourceRequest", kResourceRequest, 1, 10,
                                {"", "", "", "get_Uri", "put_Uri", "get_Method", "put_Method", "get_Content",
                                 "put_Content", "get_Headers"}};
HRESULT __stdcall request_uri(ResourceRequest* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall request_method(ResourceRequest*, LPWSTR* out) {
    *out = co_copy(L"GET");
    return S_OK;
}

struct ResourceArgs : Object {
    ResourceRequest* request = nullptr;
    Response* response = nullptr;
};
const Kind kResourceArgsKind{"WebResourceRequestedEventArgs", kResourceArgs, 1, 8,
                             {"", "", "", "get_Request", "get_Response", "put_Response", "GetDeferral",
                              "get_ResourceContext"}};
HRESULT __stdcall resource_request(ResourceArgs* self, void** out) {
    add_ref(self->request);
    *out = self->request;
    return S_OK;
}
HRESULT __stdcall resource_put_response(ResourceArgs* self, void* response) {
    note("WebResourceRequestedEventArgs.put_Response");
    // The new response gets its reference before the old one loses its own. If both are the same
    // object, the other order could destroy it in between.
    if (response) add_ref(response);
    if (self->response) release(self->response);
    self->response = static_cast<Response*>(response);
    return S_OK;
}
HRESULT __stdcall resource_context(ResourceArgs*, INT32* out) {
    *out = 1;  // a document
    return S_OK;
}

struct MessageArgs : Object {
    std::wstring source;
    std::wstring text;
    bool as_json = false;  // posted as an object rather than a string
};
const Kind kMessageArgsKind{"WebMessageReceivedEventArgs", kMessageArgs, 1, 6,
                            {"", "", "", "get_Source", "get_WebMessageAsJson", "TryGetWebMessageAsString"}};
HRESULT __stdcall message_source(MessageArgs* self, LPWSTR* out) {
    *out = co_copy(self->source);
    return S_OK;
}
HRESULT __stdcall message_json(MessageArgs* self, LPWSTR* out) {
    // A string message arrives as its JSON string literal; not needed by the tests.
    *out = co_copy(self->text);
    return S_OK;
}
HRESULT __stdcall message_string(MessageArgs* self, LPWSTR* out) {
    // Text posted as an object is not a string message, so this fails with a null pointer, and the
    // binding has to take the failure as "not a string" and not as a broken message.
    if (self->as_json) {
        *out = nullptr;
        return E_INVALIDARG;
    }
    *out = co_copy(self->text);
    return S_OK;
}

// Script dialogs, as the engine raises them with its own dialogs off:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2scriptdialogopeningeventargs
struct ScriptDialogArgs : Object {
    // result_text is what put_ResultText left behind. It starts empty and is not filled from
    // default_text, so a handler that accepts a prompt without setting a text returns an empty
    // one.
    std::wstring uri, message, default_text, result_text;
    INT32 dialog_kind = 0;
    bool accepted = false;
};
const Kind kScriptDialogArgsKind{"ScriptDialogOpeningEventArgs", kScriptDialogArgs, 1, 11,
                                 {"", "", "", "get_Uri", "get_Kind", "get_Message", "Accept", "get_DefaultText",
                                  "get_ResultText", "put_ResultText", "GetDeferral"}};
HRESULT __stdcall dialog_uri(ScriptDialogArgs* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall dialog_kind(ScriptDialogArgs* self, INT32* out) {
    *out = self->dialog_kind;
    return S_OK;
}
HRESULT __stdcall dialog_message(ScriptDialogArgs* self, LPWSTR* out) {
    *out = co_copy(self->message);
    return S_OK;
}
HRESULT __stdcall dialog_accept(ScriptDialogArgs* self) {
    note("ScriptDialogOpeningEventArgs.Accept");
    self->accepted = true;
    return S_OK;
}
HRESULT __stdcall dialog_default_text(ScriptDialogArgs* self, LPWSTR* out) {
    *out = co_copy(self->default_text);
    return S_OK;
}
HRESULT __stdcall dialog_result_text(ScriptDialogArgs* self, LPWSTR* out) {
    *out = co_copy(self->result_text);
    return S_OK;
}
HRESULT __stdcall dialog_put_result_text(ScriptDialogArgs* self, LPCWSTR text) {
    note("ScriptDialogOpeningEventArgs.put_ResultText " + utf8(text));
    self->result_text = text ? text : L"";
    return S_OK;
}

// Permission requests, from the main frame or a frame, Uri the requesting
// document's origin:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs
struct PermissionArgs : Object {
    std::wstring uri;
    INT32 permission_kind = 0;
    INT32 state = 0;          // COREWEBVIEW2_PERMISSION_STATE_DEFAULT
    BOOL saves_in_profile = TRUE;  // the engine's default
};
std::vector<const char*> permission_names() {
    return {"", "", "", "get_Uri", "get_PermissionKind", "get_IsUserInitiated", "get_State", "put_State",
            "GetDeferral", "get_Handled", "put_Handled", "get_SavesInProfile", "put_SavesInProfile"};
}
const Kind kPermissionArgsKind{"PermissionRequestedEventArgs", kPermissionArgs, 3, 13, permission_names()};
// The same table and names with one id fewer. The SavesInProfile slots are still filled, but a
// binding that asks for the third interface is refused and has no proper way to reach them.
const Kind kPermissionArgsOldKind{"PermissionRequestedEventArgs", kPermissionArgs, 2, 13, permission_names()};
HRESULT __stdcall permission_uri(PermissionArgs* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall permission_kind(PermissionArgs* self, INT32* out) {
    *out = self->permission_kind;
    return S_OK;
}
HRESULT __stdcall permission_user_initiated(PermissionArgs*, BOOL* out) {
    *out = FALSE;
    return S_OK;
}
// Returns the state as the handlers have left it so far, so with several handlers a later one sees
// the choice of an earlier one.
HRESULT __stdcall permission_get_state(PermissionArgs* self, INT32* out) {
    *out = self->state;
    return S_OK;
}
HRESULT __stdcall permission_put_state(PermissionArgs* self, INT32 state) {
    note("PermissionRequestedEventArgs.put_State " + std::to_string(state));
    self->state = state;
    return S_OK;
}
HRESULT __stdcall permission_get_saves(PermissionArgs* self, BOOL* out) {
    *out = self->saves_in_profile;
    return S_OK;
}
HRESULT __stdcall permission_put_saves(PermissionArgs* self, BOOL saves) {
    note("PermissionRequestedEventArgs.put_SavesInProfile " + std::to_string(saves));
    self->saves_in_profile = saves;
    return S_OK;
}

// The end of a main-frame navigation:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
// (IsSuccess false for a navigation that ended on an error page, with the
// WebErrorStatus that says why; an HTTP error status is a navigation that
// reached its document, whose error status is not a network one).
struct CompletedArgs : Object {
    BOOL success = TRUE;
    INT32 status = 0;
    UINT64 id = 0;
};
const Kind kCompletedArgsKind{"NavigationCompletedEventArgs", kNavigationCompletedArgs, 1, 6,
                              {"", "", "", "get_IsSuccess", "get_WebErrorStatus", "get_NavigationId"}};
HRESULT __stdcall completed_success(CompletedArgs* self, BOOL* out) {
    *out = self->success;
    return S_OK;
}
HRESULT __stdcall completed_status(CompletedArgs* self, INT32* out) {
    *out = self->status;
    return S_OK;
}
HRESULT __stdcall completed_id(CompletedArgs* self, UINT64* out) {
    *out = self->id;
    return S_OK;
}

// A dead process of the engine:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2processfailedeventargs
struct ProcessFailedArgs : Object {
    INT32 failed_kind = 0;
};
const Kind kProcessFailedArgsKind{"ProcessFailedEventArgs", kProcessFailedArgs, 1, 4,
                                  {"", "", "", "get_ProcessFailedKind"}};
HRESULT __stdcall process_failed_kind(ProcessFailedArgs* self, INT32* out) {
    *out = self->failed_kind;
    return S_OK;
}

// An HTTP authentication challenge; Uri the address that led to it (a proxy's
// address for a proxy's challenge); uncancelled, the engine shows its prompt:
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2basicauthenticationrequestedeventargs
struct AuthenticationArgs : Object {
    std::wstring uri, challenge;
    BOOL cancel = FALSE;
};
const Kind kAuthenticationArgsKind{"BasicAuthenticationRequestedEventArgs", kAuthenticationArgs, 1, 9,
                                   {"", "", "", "get_Uri", "get_Challenge", "get_Response", "get_Cancel",
                                    "put_Cancel", "GetDeferral"}};
HRESULT __stdcall authentication_uri(AuthenticationArgs* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall authentication_challenge(AuthenticationArgs* self, LPWSTR* out) {
    *out = co_copy(self->challenge);
    return S_OK;
}
HRESULT __stdcall authentication_get_cancel(AuthenticationArgs* self, BOOL* out) {
    *out = self->cancel;
    return S_OK;
}
HRESULT __stdcall authentication_put_cancel(AuthenticationArgs* self, BOOL cancel) {
    note("BasicAuthenticationRequestedEventArgs.put_Cancel " + std::to_string(cancel));
    self->cancel = cancel;
    return S_OK;
}

// SourceChanged's arguments: whether the source is a new document (slot 3).
struct SourceChangedArgs : Object {
    BOOL new_document = TRUE;
};
// (Its own id is not needed: nobody asks for it.)
const Kind kSourceChangedArgsKind{"SourceChangedEventArgs", nullptr, 0, 4,
                                  {"", "", "", "get_IsNewDocument"}};
HRESULT __stdcall source_changed_new_document(SourceChangedArgs* self, BOOL* out) {
    *out = self->new_document;
    return S_OK;
}

struct CertificateErrorArgs : Object {
    std::wstring uri;
    INT32 action = 2;  // COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT: the engine's error page
};
const Kind kCertificateErrorArgsKind{"ServerCertificateErrorDetectedEventArgs", kCertificateErrorArgs, 1, 9,
                                     {"", "", "", "get_ErrorStatus", "get_RequestUri", "get_ServerCertificate",
                                      "get_Action", "put_Action", "GetDeferral"}};
HRESULT __stdcall certificate_error_status(CertificateErrorArgs*, INT32* out) {
    *out = -200;  // COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID
    return S_OK;
}
HRESULT __stdcall certificate_request_uri(CertificateErrorArgs* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall certificate_get_action(CertificateErrorArgs* self, INT32* out) {
    *out = self->action;
    return S_OK;
}
HRESULT __stdcall certificate_put_action(CertificateErrorArgs* self, INT32 action) {
    note("ServerCertificateErrorDetectedEventArgs.put_Action " + std::to_string(action));
    self->action = action;
    return S_OK;
}

struct ExternalLaunchArgs : Object {
    std::wstring uri;
    std::wstring origin;
    BOOL cancel = FALSE;
};
const Kind kExternalLaunchArgsKind{"LaunchingExternalUriSchemeEventArgs", kExternalLaunchArgs, 1, 9,
                                   {"", "", "", "get_Uri", "get_InitiatingOrigin", "get_IsUserInitiated",
                                    "get_Cancel", "put_Cancel", "GetDeferral"}};
HRESULT __stdcall external_launch_uri(ExternalLaunchArgs* self, LPWSTR* out) {
    *out = co_copy(self->uri);
    return S_OK;
}
HRESULT __stdcall external_launch_origin(ExternalLaunchArgs* self, LPWSTR* out) {
    *out = co_copy(self->origin);
    return S_OK;
}
// Reports that no user gesture was involved, whatever the test fires, so a binding that allows a
// launch only on a gesture will refuse each one.
HRESULT __stdcall external_launch_user(ExternalLaunchArgs*, BOOL* out) {
    *out = FALSE;
    return S_OK;
}
HRESULT __stdcall external_launch_get_cancel(ExternalLaunchArgs* self, BOOL* out) {
    *out = self->cancel;
    return S_OK;
}
HRESULT __stdcall external_launch_put_cancel(ExternalLaunchArgs* self, BOOL cancel) {
    note("LaunchingExternalUriSchemeEventArgs.put_Cancel " + std::to_string(cancel));
    // The last value counts. fire_external_launch looks at it after all handlers have run, so a
    // handler can also take back an earlier cancel by passing FALSE.
    self->cancel = cancel;
    return S_OK;
}

// The schemes the engine loads itself; any other is handed to the program the
// system registered for it.
bool engine_loads(const std::wstring& uri) {
    for (const wchar_t* scheme : {L"http:", L"https:", L"about:", L"data:", L"blob:", L"file:"}) {
        if (::StrCmpNIW(uri.c_str(), scheme, static_cast<int>(wcslen(scheme))) == 0) return true;
    }
    return false;
}

// Copies what fits and always terminates it: "hello" into a buffer of 4 becomes "hel". With no
// buffer or no room nothing is written, so a caller may pass null for results it does not want.
void copy_out(const std::wstring& text, wchar_t* buffer, int capacity) {
    if (!buffer || capacity <= 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n * sizeof(wchar_t));
    buffer[n] = L'\0';
}

// ------------------------------------------------- the network list manager
//
// The system's NetworkListManager, as far as a program listens to it: the
// class's IConnectionPointContainer hands out the connection point for
// INetworkListManagerEvents, whose sinks the system calls with
// ConnectivityChanged(NLM_CONNECTIVITY) when the machine's connectivity changes
// (https://learn.microsoft.com/windows/win32/api/netlistmgr/nn-netlistmgr-inetworklistmanagerevents,
// https://learn.microsoft.com/windows/win32/api/netlistmgr/nf-netlistmgr-inetworklistmanagerevents-connectivitychanged).
// FakeWv2_InstallNetworkList registers it in the test's process
// (CoRegisterClassObject), in front of the system's.

constexpr CLSID kNetworkListManager{0xdcb00c01, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};
// Used both as the id of the connection point and as the interface a sink must answer to when it
// is advised.
constexpr IID kNetworkListManagerEvents{0xdcb00001, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};

std::vector<void*> g_network_sinks;  // by cookie - 1; null once unadvised

// The three objects live as long as the module: their counts are not kept.
struct NetworkPoint final : IConnectionPoint {
    // Adds no reference, in keeping with the fixed counts below: the object is a global of the
    // module and does not go away when a caller releases it.
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown || iid == IID_IConnectionPoint ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed numbers, not a real count. They are never zero, so a caller that looks at the result
    // of Release does not take the object for destroyed.
    ULONG __stdcall AddRef() override { return 2; }
    ULONG __stdcall Release() override { return 1; }
    HRESULT __stdcall GetConnectionInterface(IID* iid) override {
        *iid = kNetworkListManagerEvents;
        return S_OK;
    }
    HRESULT __stdcall GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    HRESULT __stdcall Advise(IUnknown* sink, DWORD* cookie) override {
        void* events = nullptr;
        if (!sink || !cookie) return E_POINTER;
        // The sink must be what it says it is, as the system asks.
        if (FAILED(sink->QueryInterface(kNetworkListManagerEvents, &events)) || !events) {
            note("NetworkList.Advise refused");
            return CONNECT_E_CANNOTCONNECT;
        }
        // The pointer from the sink's QueryInterface carries a reference, which the list now owns
        // and Unadvise gives back. The cookie is the new length, so the first sink gets 1 at index
        // 0 and a cookie of 0 stays invalid.
        g_network_sinks.push_back(events);
        *cookie = static_cast<DWORD>(g_network_sinks.size());
        note("NetworkList.Advise");
        return S_OK;
    }
    HRESULT __stdcall Unadvise(DWORD cookie) override {
        // Refuses a cookie of 0, one that was not given out and one already unadvised.
        if (cookie == 0 || cookie > g_network_sinks.size() || !g_network_sinks[cookie - 1]) {
            return CONNECT_E_NOCONNECTION;
        }
        // The entry is emptied and not erased. Erasing would move the later sinks down and make
        // their cookies point at the wrong one.
        release(std::exchange(g_network_sinks[cookie - 1], nullptr));
        note("NetworkList.Unadvise");
        return S_OK;
    }
    HRESULT __stdcall EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
};
NetworkPoint g_network_point;

struct NetworkManager final : IConnectionPointContainer {
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown || iid == IID_IConnectionPointContainer ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return 2; }
    ULONG __stdcall Release() override { return 1; }
    HRESULT __stdcall EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // The events interface is the only one with a connection point here; another id gets a null
    // pointer and CONNECT_E_NOCONNECTION.
    HRESULT __stdcall FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        *out = iid == kNetworkListManagerEvents ? &g_network_point : nullptr;
        return *out ? S_OK : CONNECT_E_NOCONNECTION;
    }
};
NetworkManager g_network_manager;

struct NetworkFactory final : IClassFactory {
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return 2; }
    ULONG __stdcall Release() override { return 1; }
    // Hands out the same global manager on each call, so all clients in the process share one list
    // of sinks. The record shows how often the class was asked for.
    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        note("NetworkList.CreateInstance");
        return g_network_manager.QueryInterface(iid, out);
    }
    HRESULT __stdcall LockServer(BOOL) override { return S_OK; }
};
NetworkFactory g_network_factory;
// The cookie of the COM registration, and 0 while the fake is not installed.
// FakeWv2_InstallNetworkList uses it to ignore a second install or a second removal.
DWORD g_network_registration = 0;

}  // namespace

// ===================================================================== exports

extern "C" {

// --- the loader's

__declspec(dllexport) HRESULT __stdcall GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* version) {
    note("Loader.GetAvailableCoreWebView2BrowserVersionString folder=" + utf8(folder));
    if (!version) return E_POINTER;
    *version = nullptr;
    // With no runtime present, the out pointer is already null and the result is the "file not
    // found" error that a caller takes to mean nothing is installed.
    if (!g_runtime_present) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *version = co_copy(g_runtime_version);
    return S_OK;
}

__declspec(dllexport) HRESULT __stdcall CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder,
                                                                                  PCWSTR user_data_folder,
                                                                                  void* options, void* handler) {
    note("Loader.CreateCoreWebView2EnvironmentWithOptions browser=" + utf8(browser_folder) +
         " data=" + utf8(user_data_folder));
    // Tested after the call is recorded and before the options are read, so without a runtime the
    // log holds this call but no "Options." lines.
    if (!g_runtime_present) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    read_options(options);
    return create_environment(handler);
}

// --- the installed runtime's

__declspec(dllexport) HRESULT __stdcall CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance,
                                                                                     int runtime_type,
                                                                                     PCWSTR user_data_folder,
                                                                                     void* options, void* handler) {
    // This entry point belongs to the runtime's own DLL, so it does not look at g_runtime_present:
    // FakeWv2_SetRuntime with null affects the two loader functions and leaves this one working.
    // The failures set for environments apply to both ways in.
    note("Runtime.CreateWebViewEnvironmentWithOptionsInternal check=" + std::to_string(check_running_instance ? 1 : 0) +
         " type=" + std::to_string(runtime_type) + " data=" + utf8(user_data_folder));
    read_options(options);
    return create_environment(handler);
}

// --- for the tests

// The record, one call a line (UTF-8, "\n" after each); returns its length
// and copies as much as fits, with a terminating zero.
__declspec(dllexport) int FakeWv2_Log(char* buffer, int capacity) {
    std::string text;
    // The returned length leaves out the terminating zero. Lines "a" and "bc" give "a\nbc\n", so 5
    // is returned and a buffer of 6 holds it all; FakeRuntime::log asks once for the length and
    // then again with one more.
    for (const std::string& line : g_log) text += line + "\n";
    if (buffer && capacity > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}
// Empties what has been recorded: the lines, the scripts, the last JSON and the last page text.
// Settings such as the forced failures, the queued tasks and the live objects are left as they
// are.
__declspec(dllexport) void FakeWv2_ClearLog() {
    g_log.clear();
    g_scripts.clear();
    g_last_posted_json.clear();
    g_last_html.clear();
}
// A test can compare this before and after to see whether the binding gave back its references.
// Tasks still waiting hold handlers and not fake objects, so they do not add to it.
__declspec(dllexport) int FakeWv2_LiveObjects() { return g_live; }
// A task leaves the queue before it runs, so one that is running is no longer counted.
__declspec(dllexport) int FakeWv2_PendingTasks() { return static_cast<int>(g_tasks.size()); }

// A runtime present with this version, or none (null).
__declspec(dllexport) void FakeWv2_SetRuntime(const wchar_t* version) {
    // Null makes the runtime absent but keeps the old version text, which an environment already
    // handed out goes on reporting.
    g_runtime_present = version != nullptr;
    if (version) g_runtime_version = version;
}
__declspec(dllexport) void FakeWv2_OfferControllerOptions(int offer) { g_offer_controller_options = offer != 0; }
__declspec(dllexport) void FakeWv2_FailEnvironment(HRESULT result) { g_environment_result = result; }
// The next `times` creations fail with `result`: returned at once, or
// reported to the handler when `reported`.
__declspec(dllexport) void FakeWv2_FailEnvironmentTimes(int times, HRESULT result, int reported) {
    // Replaces whatever is left of an earlier countdown; 0 ends it. The countdown is used up by
    // calls to create an environment, from either entry point.
    g_environment_failures = times;
    g_environment_failure = result;
    g_environment_failure_reported = reported != 0;
}
__declspec(dllexport) void FakeWv2_FailController(HRESULT result) { g_controller_result = result; }

__declspec(dllexport) int FakeWv2_ScriptCount() { return static_cast<int>(g_scripts.size()); }
__declspec(dllexport) int FakeWv2_Script(int index, wchar_t* buffer, int capacity) {
    // An index out of range gives -1, which FakeRuntime::script_text tells apart from the 0 of an
    // empty script. Otherwise the full length is returned, even when the buffer took less.
    if (index < 0 || index >= static_cast<int>(g_scripts.size())) return -1;
    copy_out(g_scripts[index], buffer, capacity);
    return static_cast<int>(g_scripts[index].size());
}
__declspec(dllexport) void FakeWv2_LastPostedJson(wchar_t* buffer, int capacity) {
    copy_out(g_last_posted_json, buffer, capacity);
}
__declspec(dllexport) int FakeWv2_HasView() { return g_view != nullptr; }
// Changes the address silently, where FakeWv2_ChangeSource also raises SourceChanged. Without a
// view it does nothing.
__declspec(dllexport) void FakeWv2_SetSource(const wchar_t* uri) {
    if (g_view) g_view->source = uri ? uri : L"";
}

// The engine announces a main-frame navigation; *cancelled tells whether a
// handler cancelled it. A null `uri`: its address cannot be read.
__declspec(dllexport) HRESULT FakeWv2_FireNavigationStarting(const wchar_t* uri, int* cancelled) {
    if (!g_view) return E_UNEXPECTED;
    NavigationArgs* args = new_navigation_args(uri);
    g_last_navigation_id = args->id;
    const HRESULT hr = g_view->navigation.fire(g_view, args);
    // Read after the handlers have run and before the arguments are released. The value is the
    // last one a handler passed to put_Cancel.
    if (cancelled) *cancelled = args->cancel;
    release(args);
    return hr;
}

// A frame navigates, as the engine goes about it: FrameNavigationStarting,
// with the arguments of NavigationStarting
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_framenavigationstarting);
// then, for a scheme the engine does not load itself and a navigation nobody
// cancelled, LaunchingExternalUriScheme
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_18#add_launchingexternalurischeme,
// and a launch nobody cancelled starts the program (with the engine's own
// dialog first): recorded as "Engine.LaunchExternal <uri>".
HRESULT fire_external_launch(const wchar_t* uri, const wchar_t* origin, int* cancelled) {
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &external_launch_uri);
        set(v, 4, &external_launch_origin);
        set(v, 5, &external_launch_user);
        set(v, 6, &external_launch_get_cancel);
        set(v, 7, &external_launch_put_cancel);
        return v;
    }();
    auto* args = make<ExternalLaunchArgs>(kExternalLaunchArgsKind, vtable);
    args->uri = uri;
    args->origin = origin ? origin : L"";
    const HRESULT hr = g_view->external_launches.fire(g_view, args);
    if (cancelled) *cancelled = args->cancel;
    // Written only when the launch went ahead, so a test proves a refusal by the absence of this
    // line. With no handler registered the launch counts as allowed.
    if (!args->cancel) note("Engine.LaunchExternal " + utf8(uri));
    release(args);
    return hr;
}

__declspec(dllexport) HRESULT FakeWv2_FrameNavigate(const wchar_t* uri, int* cancelled) {
    if (!g_view) return E_UNEXPECTED;
    NavigationArgs* args = new_navigation_args(uri);
    HRESULT hr = g_view->frame_navigation.fire(g_view, args);
    // Copied out before the arguments are released, since the decision to go on to the external
    // launch comes after.
    const BOOL cancel = args->cancel;
    release(args);
    if (cancelled) *cancelled = cancel;
    // A cancelled navigation ends here, whatever its scheme. For "tel:123" left uncancelled, the
    // launch event follows; for an "https:" address nothing more happens.
    if (!cancel && !engine_loads(uri)) {
        // The cancelled flag of this export reports the frame navigation alone, so null is passed
        // here. Whether the launch was stopped shows in the record instead.
        const HRESULT launch = fire_external_launch(uri, L"https://frame.example", nullptr);
        if (SUCCEEDED(hr)) hr = launch;
    }
    return hr;
}

// LaunchingExternalUriScheme alone, as for a top-level navigation
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_18#add_launchingexternalurischeme.
__declspec(dllexport) HRESULT FakeWv2_FireLaunchingExternalUriScheme(const wchar_t* uri, int* cancelled) {
    if (!g_view) return E_UNEXPECTED;
    // An empty origin stands for the top-level case, where FakeWv2_FrameNavigate passes the
    // frame's own. The address is required here.
    return fire_external_launch(uri, L"", cancelled);
}

// A document becomes the page: the view's Source changes, then SourceChanged
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_sourcechanged).
__declspec(dllexport) HRESULT FakeWv2_ChangeSource(const wchar_t* uri) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &source_changed_new_document);
        return v;
    }();
    // Changed before the event is raised, because a handler gets no address from the arguments and
    // has to read it from the view's get_Source.
    g_view->source = uri ? uri : L"";
    auto* args = make<SourceChangedArgs>(kSourceChangedArgsKind, vtable);
    const HRESULT hr = g_view->source_changed.fire(g_view, args);
    release(args);
    return hr;
}

// The engine could not verify the certificate of `uri`'s server (ServerCertificateErrorDetected,
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_14).
// *action is what the handlers chose (2, the default, shows the engine's page
// with its way on).
__declspec(dllexport) HRESULT FakeWv2_FireServerCertificateError(const wchar_t* uri, int* action) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &certificate_error_status);
        set(v, 4, &certificate_request_uri);
        set(v, 6, &certificate_get_action);
        set(v, 7, &certificate_put_action);
        return v;
    }();
    auto* args = make<CertificateErrorArgs>(kCertificateErrorArgsKind, vtable);
    args->uri = uri;
    const HRESULT hr = g_view->certificate_errors.fire(g_view, args);
    // Stays 2 if no handler chose an action, so a test can tell "left to the engine" from a choice
    // the binding made.
    if (action) *action = args->action;
    release(args);
    return hr;
}

// ------------------------------------------------------- the context menu

// The engine's menu as the handlers get it: ContextMenuRequested's arguments
// hold the collection of the default entries, each with its unlocalized name,
// "the English label of the menu item in lower camel case" ("openLinkInNewWindow")
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2contextmenuitem#get_name),
// and its kind (a separator 3, a submenu 4, whose entries are its Children);
// a handler may remove entries (RemoveValueAtIndex) and the engine shows
// what is left, unless one set Handled
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_11#add_contextmenurequested).
struct MenuItems;
// Holds one reference to its submenu, if it has one; the release happens in the on_destroy that
// parse_menu sets.
struct MenuItem : Object {
    std::wstring name;
    INT32 item_kind = 0;  // COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND: normal 0, separator 3, submenu 4
    MenuItems* children = nullptr;
};
struct MenuItems : Object {
    // One reference per entry. Removing an entry gives that reference back, but an entry the
    // binding still holds stays usable.
    std::vector<MenuItem*> items;
};
const Kind kMenuItemKind{"ContextMenuItem", kContextMenuItem, 1, 16,
                         {"", "", "", "get_Name", "get_Label", "get_CommandId", "get_ShortcutKeyDescription",
                          "get_Icon", "get_Kind", "put_IsEnabled", "get_IsEnabled", "put_IsChecked",
                          "get_IsChecked", "get_Children", "add_CustomItemSelected", "remove_CustomItemSelected"}};
const Kind kMenuItemsKind{"ContextMenuItemCollection", kContextMenuItems, 1, 7,
                          {"", "", "", "get_Count", "GetValueAtIndex", "RemoveValueAtIndex", "InsertValueAtIndex"}};
struct ContextMenuArgs : Object {
    MenuItems* items = nullptr;
    BOOL handled = FALSE;
};
const Kind kContextMenuArgsKind{"ContextMenuRequestedEventArgs", kContextMenuArgs, 1, 11,
                                {"", "", "", "get_MenuItems", "get_ContextMenuTarget", "get_Location",
                                 "put_SelectedCommandId", "get_SelectedCommandId", "put_Handled", "get_Handled",
                                 "GetDeferral"}};

HRESULT __stdcall menu_item_name(MenuItem* self, LPWSTR* out) {
    *out = co_copy(self->name);
    return S_OK;
}
HRESULT __stdcall menu_item_kind(MenuItem* self, INT32* out) {
    *out = self->item_kind;
    return S_OK;
}
HRESULT __stdcall menu_item_children(MenuItem* self, void** out) {
    // A plain entry has no submenu: the call succeeds with a null pointer, so the binding must
    // look at the pointer or at the kind before using it.
    if (self->children) add_ref(self->children);
    *out = self->children;
    return S_OK;
}
HRESULT __stdcall menu_items_count(MenuItems* self, UINT32* out) {
    *out = static_cast<UINT32>(self->items.size());
    return S_OK;
}
HRESULT __stdcall menu_items_at(MenuItems* self, UINT32 index, void** out) {
    if (index >= self->items.size()) return E_INVALIDARG;
    add_ref(self->items[index]);
    *out = self->items[index];
    return S_OK;
}
HRESULT __stdcall menu_items_remove(MenuItems* self, UINT32 index) {
    if (index >= self->items.size()) return E_INVALIDARG;
    note("ContextMenuItemCollection.RemoveValueAtIndex " + utf8(self->items[index]->name.c_str()));
    release(self->items[index]);
    // The entries behind move down by one. A binding that removes while counting upward would skip
    // the next entry, so it has to count down or stay at the same index after a removal.
    self->items.erase(self->items.begin() + index);
    return S_OK;
}
HRESULT __stdcall menu_args_items(ContextMenuArgs* self, void** out) {
    add_ref(self->items);
    *out = self->items;
    return S_OK;
}
HRESULT __stdcall menu_args_put_handled(ContextMenuArgs* self, BOOL handled) {
    note("ContextMenuRequestedEventArgs.put_Handled " + std::to_string(handled));
    self->handled = handled;
    return S_OK;
}

// One level of a menu from text: entries separated by '|', "-" a separator,
// "name[...]" a submenu with its own entries; `at` moves past what was read.
MenuItems* parse_menu(const std::wstring& text, std::size_t& at) {
    static void** items_vtable = [] {
        void** v = new_vtable();
        set(v, 3, &menu_items_count);
        set(v, 4, &menu_items_at);
        set(v, 5, &menu_items_remove);
        return v;
    }();
    static void** item_vtable = [] {
        void** v = new_vtable();
        set(v, 3, &menu_item_name);
        set(v, 8, &menu_item_kind);
        set(v, 13, &menu_item_children);
        return v;
    }();
    // Each level of the menu is its own collection with one reference for the caller; a submenu's
    // reference goes to the entry that owns it. Releasing the top level thus releases the whole
    // tree, apart from what the binding holds.
    auto* level = make<MenuItems>(kMenuItemsKind, items_vtable);
    level->on_destroy = [level] {
        for (MenuItem* item : level->items) release(item);
    };
    // A closing bracket ends this level and is left for the caller to skip. For
    // "back|-|more[print|save]" the top level gets three entries and the nested call two. A bar at
    // the very end adds no empty entry.
    while (at < text.size() && text[at] != L']') {
        std::wstring name;
        while (at < text.size() && text[at] != L'|' && text[at] != L'[' && text[at] != L']') name += text[at++];
        auto* item = make<MenuItem>(kMenuItemKind, item_vtable);
        item->on_destroy = [item] {
            if (item->children) release(item->children);
        };
        // The entry written as "-" gets the name "separator" and kind 3, and menu_text turns the
        // kind back into "-". Without that step the text going out would not match the text coming
        // in.
        item->name = name == L"-" ? L"separator" : name;
        item->item_kind = name == L"-" ? 3 : 0;
        if (at < text.size() && text[at] == L'[') {
            ++at;
            item->item_kind = 4;
            // The nested call moves the shared position forward, so reading goes on right after
            // the submenu. Kind 4 is set even if the submenu turns out empty, as in "more[]".
            item->children = parse_menu(text, at);
            if (at < text.size() && text[at] == L']') ++at;
        }
        level->items.push_back(item);
        if (at < text.size() && text[at] == L'|') ++at;
    }
    return level;
}

// The reverse of parse_menu, used after the handlers have run. Taking "back" out of
// "back|-|more[print]" leaves "-|more[print]", and a submenu whose entries are all removed is
// still shown as "more[]".
std::wstring menu_text(const MenuItems* level) {
    std::wstring out;
    for (const MenuItem* item : level->items) {
        if (!out.empty()) out += L'|';
        out += item->item_kind == 3 ? L"-" : item->name;
        if (item->children) out += L"[" + menu_text(item->children) + L"]";
    }
    return out;
}

// The user right-clicks: the engine raises ContextMenuRequested with the
// default entries of `menu` (written as parse_menu reads it); `shown` gets
// the entries left to show in the same form, "" when a handler set Handled.
__declspec(dllexport) HRESULT FakeWv2_FireContextMenuRequested(const wchar_t* menu, wchar_t* shown, int shown_size,
                                                               int* handled) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &menu_args_items);
        set(v, 8, &menu_args_put_handled);
        return v;
    }();
    auto* args = make<ContextMenuArgs>(kContextMenuArgsKind, vtable);
    std::size_t at = 0;
    args->items = parse_menu(menu ? menu : L"", at);
    args->on_destroy = [args] { release(args->items); };
    const HRESULT hr = g_view->context_menus.fire(g_view, args);
    // Built before the arguments are released, as the entries go with them. An empty text can mean
    // a handled request or a menu with nothing left; the handled flag tells which.
    const std::wstring left = args->handled ? L"" : menu_text(args->items);
    if (shown && shown_size > 0) {
        const std::size_t n = std::min(left.size(), static_cast<std::size_t>(shown_size - 1));
        std::wmemcpy(shown, left.data(), n);
        shown[n] = L'\0';
    }
    if (handled) *handled = args->handled;
    release(args);
    return hr;
}

// The web view's add_* method at `slot` answers E_FAIL from now on (-1: none).
__declspec(dllexport) void FakeWv2_RefuseHandlerAt(int slot) { g_refused_add_slot = slot; }

// The page asks for a new window at `uri` (a link with target _blank, a
// Ctrl, Shift or middle click, window.open, or a dropped link), by the user's
// gesture or not; tells whether a handler marked it handled and gave a window
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_newwindowrequested:
// without a window given and with Handled set, no window opens).
__declspec(dllexport) HRESULT FakeWv2_FireNewWindowRequested(const wchar_t* uri, int user_initiated, int* handled,
                                                             int* window_given) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &new_window_uri);
        set(v, 4, &new_window_put_window);
        set(v, 6, &new_window_put_handled);
        set(v, 8, &new_window_user_initiated);
        return v;
    }();
    auto* args = make<NewWindowArgs>(kNewWindowArgsKind, vtable);
    // The address is required. The results below are taken from the arguments after the last
    // handler, so several handlers leave one combined answer.
    args->uri = uri;
    args->user_initiated = user_initiated ? TRUE : FALSE;
    const HRESULT hr = g_view->new_window.fire(g_view, args);
    if (handled) *handled = args->handled;
    if (window_given) *window_given = args->window_given ? 1 : 0;
    release(args);
    return hr;
}

// The engine starts a download, proposing `proposed` as its path; tells what
// the handlers did with it
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_downloadstarting).
// The engine's own reference to the operation ends with the event.
__declspec(dllexport) HRESULT FakeWv2_FireDownloadStarting(const wchar_t* uri, const wchar_t* proposed,
                                                           const wchar_t* disposition, int* cancelled, int* handled,
                                                           wchar_t* result_path, int capacity) {
    if (!g_view) return E_UNEXPECTED;
    static void** operation_vtable = [] {
        void** v = new_vtable();
        set(v, 7, &operation_add_state);
        set(v, 8, &operation_remove_state);
        set(v, 9, &operation_uri);
        set(v, 10, &operation_disposition);
        set(v, 15, &operation_path);
        set(v, 16, &operation_state);
        set(v, 17, &operation_reason);
        return v;
    }();
    static void** args_vtable = [] {
        void** v = new_vtable();
        set(v, 3, &download_operation);
        set(v, 5, &download_put_cancel);
        set(v, 6, &download_get_path);
        set(v, 7, &download_put_path);
        set(v, 9, &download_put_handled);
        return v;
    }();
    DownloadOperation* operation = make<DownloadOperation>(kDownloadOperationKind, operation_vtable);
    // Set before the event, so a newer download takes the place of an older one even if the older
    // operation is still held; FakeWv2_FinishDownload then reaches only the newer.
    g_download = operation;
    operation->on_destroy = [operation] {
        // Compared first because this may be an older operation dying after a newer download
        // began, and then the newer one must stay reachable.
        if (g_download == operation) g_download = nullptr;
        operation->state_changed.clear();
    };
    operation->uri = uri;
    operation->disposition = disposition ? disposition : L"";
    auto* args = make<DownloadArgs>(kDownloadArgsKind, args_vtable);
    args->operation = operation;
    args->result_path = proposed ? proposed : L"";
    // Now there are two references: the first is used for the arguments, this one for the engine.
    // Both are given back below, so the operation outlives this function only if a handler took
    // its own.
    add_ref(operation);
    const HRESULT hr = g_view->downloads.fire(g_view, args);
    if (cancelled) *cancelled = args->cancel;
    if (handled) *handled = args->handled;
    copy_out(args->result_path, result_path, capacity);
    // Copied while the operation is sure to exist. After the releases below it may be gone, and a
    // binding that kept it reads the final path from it when the download ends.
    operation->result_path = args->result_path;
    release(args->operation);
    release(args);
    release(operation);  // the engine's own
    return hr;
}

// The newest download ends: state 2 completed, 1 interrupted (with `reason`),
// told through StateChanged, after which State, InterruptReason and
// ResultFilePath read the end
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation#add_statechanged).
// E_UNEXPECTED when nobody held its operation: the end reaches nobody.
__declspec(dllexport) HRESULT FakeWv2_FinishDownload(int state, int reason) {
    DownloadOperation* operation = g_download;
    if (!operation) return E_UNEXPECTED;
    add_ref(operation);  // for the time of the event, as the engine does
    // State and reason are set before the event because its arguments are null: a handler learns
    // how the download ended by asking the operation.
    operation->state = state;
    operation->reason = reason;
    const HRESULT hr = operation->state_changed.fire(operation, nullptr);
    // A download ends once. A second call returns E_UNEXPECTED, and FakeWv2_DownloadHeld answers 0
    // from here on even if the binding still has its reference.
    g_download = nullptr;
    release(operation);
    return hr;
}

// Whether anyone still holds the newest download's operation.
__declspec(dllexport) int FakeWv2_DownloadHeld() { return g_download != nullptr; }

// The engine asks for a resource the filter caught. S_FALSE when no response
// was given; otherwise the response's status, reason, headers and body.
__declspec(dllexport) HRESULT FakeWv2_FireWebResourceRequested(const wchar_t* uri, int* status, wchar_t* reason,
                                                               int reason_capacity, wchar_t* headers,
                                                               int headers_capacity, unsigned char* body,
                                                               int body_capacity, int* body_size) {
    if (!g_view) return E_UNEXPECTED;
    static void** request_vtable = [] {
        void** v = new_vtable();
        set(v, 3, &request_uri);
        set(v, 5, &request_method);
        return v;
    }();
    static void** args_vtable = [] {
        void** v = new_vtable();
        set(v, 3, &resource_request);
        set(v, 5, &resource_put_response);
        set(v, 7, &resource_context);
        return v;
    }();
    auto* request = make<ResourceRequest>(kResourceRequestKind, request_vtable);
    request->uri = uri;
    auto* args = make<ResourceArgs>(kResourceArgsKind, args_vtable);
    args->request = request;
    HRESULT hr = g_view->resources.fire(g_view, args);
    if (SUCCEEDED(hr)) {
        // A success without a response means no handler served the address. S_FALSE also counts as
        // a success code, so a test has to compare with it directly and not use SUCCEEDED.
        if (!args->response) {
            hr = S_FALSE;
        } else {
            Response* response = args->response;
            if (status) *status = response->status;
            copy_out(response->reason, reason, reason_capacity);
            copy_out(response->headers, headers, headers_capacity);
            int size = 0;
            if (response->content) {
                LARGE_INTEGER start{};
                // A stream has one position for reading and writing. If the binding has just
                // written the body, the position is at the end and reading from there would yield
                // nothing, so it goes back to the start.
                response->content->Seek(start, STREAM_SEEK_SET, nullptr);
                ULONG read = 0;
                if (body && body_capacity > 0) response->content->Read(body, static_cast<ULONG>(body_capacity), &read);
                // This is the number of bytes read, not the body's full size: a body of 100 bytes
                // read into a buffer of 16 reports 16. Without a buffer or a stream it is 0.
                size = static_cast<int>(read);
            }
            if (body_size) *body_size = size;
        }
    }
    // The resource arguments have no on_destroy, so their references to the response and the
    // request are released by hand, after the fields above have been copied.
    if (args->response) release(args->response);
    release(request);
    release(args);
    return hr;
}

// A document at `source` posts `text` (as a string, or as a JSON object when
// as_json is set).
__declspec(dllexport) HRESULT FakeWv2_FireWebMessage(const wchar_t* source, const wchar_t* text, int as_json) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &message_source);
        set(v, 4, &message_json);
        set(v, 5, &message_string);
        return v;
    }();
    auto* args = make<MessageArgs>(kMessageArgsKind, vtable);
    args->source = source;
    args->text = text;
    args->as_json = as_json != 0;
    const HRESULT hr = g_view->messages.fire(g_view, args);
    release(args);
    return hr;
}

// A document at `uri` opens a script dialog (kind: 0 alert, 1 confirm, 2
// prompt, 3 beforeunload); tells whether it was accepted and with what text.
__declspec(dllexport) HRESULT FakeWv2_FireScriptDialog(const wchar_t* uri, int kind, const wchar_t* message,
                                                       const wchar_t* default_text, int* accepted, wchar_t* result,
                                                       int capacity) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &dialog_uri);
        set(v, 4, &dialog_kind);
        set(v, 5, &dialog_message);
        set(v, 6, &dialog_accept);
        set(v, 7, &dialog_default_text);
        set(v, 8, &dialog_result_text);
        set(v, 9, &dialog_put_result_text);
        return v;
    }();
    auto* args = make<ScriptDialogArgs>(kScriptDialogArgsKind, vtable);
    args->uri = uri;
    args->dialog_kind = kind;
    args->message = message ? message : L"";
    args->default_text = default_text ? default_text : L"";
    const HRESULT hr = g_view->dialogs.fire(g_view, args);
    if (accepted) *accepted = args->accepted ? 1 : 0;
    // Copied whether or not the dialog was accepted, so the accepted flag has to be read with it.
    // For an alert or a confirm the text is normally empty.
    copy_out(args->result_text, result, capacity);
    release(args);
    return hr;
}

// A document of origin `uri` asks for permission `kind`; tells the state and
// whether it is kept in the profile. `offer_saves` 0: a runtime without
// ICoreWebView2PermissionRequestedEventArgs3.
__declspec(dllexport) HRESULT FakeWv2_FirePermissionRequested(const wchar_t* uri, int kind, int offer_saves,
                                                              int* state, int* saves_in_profile) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &permission_uri);
        set(v, 4, &permission_kind);
        set(v, 5, &permission_user_initiated);
        set(v, 6, &permission_get_state);
        set(v, 7, &permission_put_state);
        set(v, 11, &permission_get_saves);
        set(v, 12, &permission_put_saves);
        return v;
    }();
    // The runtime's age is chosen for this one request, so a test can try both in turn on the same
    // view.
    auto* args = make<PermissionArgs>(offer_saves ? kPermissionArgsKind : kPermissionArgsOldKind, vtable);
    args->uri = uri;
    args->permission_kind = kind;
    const HRESULT hr = g_view->permissions.fire(g_view, args);
    if (state) *state = args->state;
    // Starts as TRUE, so 1 means that no handler turned the saving off. With offer_saves 0 it
    // stays 1 for a binding that respects the refused interface.
    if (saves_in_profile) *saves_in_profile = args->saves_in_profile;
    release(args);
    return hr;
}

// A process of the engine died (COREWEBVIEW2_PROCESS_FAILED_KIND `kind`).
__declspec(dllexport) HRESULT FakeWv2_FireProcessFailed(int kind) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &process_failed_kind);
        return v;
    }();
    auto* args = make<ProcessFailedArgs>(kProcessFailedArgsKind, vtable);
    args->failed_kind = kind;
    WebView* view = g_view;
    // A handler may answer a dead process by closing the controller, which can drop the last
    // reference to the view and set g_view to null. This reference keeps the view and its handler
    // lists alive until the event is over.
    add_ref(view);
    const HRESULT hr = view->failures.fire(view, args);
    release(view);
    release(args);
    return hr;
}

// A challenge from `uri`; tells whether a handler cancelled it (no prompt).
__declspec(dllexport) HRESULT FakeWv2_FireBasicAuthentication(const wchar_t* uri, const wchar_t* challenge,
                                                              int* cancelled) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &authentication_uri);
        set(v, 4, &authentication_challenge);
        set(v, 6, &authentication_get_cancel);
        set(v, 7, &authentication_put_cancel);
        return v;
    }();
    auto* args = make<AuthenticationArgs>(kAuthenticationArgsKind, vtable);
    args->uri = uri;
    args->challenge = challenge ? challenge : L"";
    const HRESULT hr = g_view->authentication.fire(g_view, args);
    // Left at 0 when no handler cancels, which stands for the engine showing its own prompt.
    if (cancelled) *cancelled = args->cancel;
    release(args);
    return hr;
}

// The newest main-frame navigation (FakeWv2_FireNavigationStarting) ends:
// successfully, or on the engine's error page with COREWEBVIEW2_WEB_ERROR_STATUS
// `status`, as NavigationCompleted reports it
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationcompleted).
__declspec(dllexport) HRESULT FakeWv2_FireNavigationCompleted(int success, int status) {
    if (!g_view) return E_UNEXPECTED;
    static void** vtable = [] {
        void** v = new_vtable();
        set(v, 3, &completed_success);
        set(v, 4, &completed_status);
        set(v, 5, &completed_id);
        return v;
    }();
    auto* args = make<CompletedArgs>(kCompletedArgsKind, vtable);
    args->success = success ? TRUE : FALSE;
    // The status is ignored for a successful end, so success 1 with any status reports 0.
    args->status = success ? 0 : status;
    // Carries the id of the last announced main-frame navigation, so a binding can match the end
    // with its start. It is 0 if none has been announced yet.
    args->id = g_last_navigation_id;
    WebView* view = g_view;
    // As with a dead process, the handler may let go of the view during the event, so it is held
    // until the call returns.
    add_ref(view);
    const HRESULT hr = view->completed.fire(view, args);
    release(view);
    release(args);
    return hr;
}

// The newest navigation's document begins to arrive (ContentLoading,
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_contentloading);
// its arguments are not given (the program reads none).
__declspec(dllexport) HRESULT FakeWv2_FireContentLoading() {
    if (!g_view) return E_UNEXPECTED;
    return g_view->content_loading.fire(g_view, nullptr);
}

// The fake network list manager in front of the system's, for this thread's
// apartment; 0 with `install` false takes it away again.
__declspec(dllexport) HRESULT FakeWv2_InstallNetworkList(int install) {
    if (!install) {
        if (g_network_registration == 0) return S_OK;
        // The stored cookie is reset before the registration is revoked, so a later install
        // registers afresh. COM ties a registration to the apartment that made it, so removal
        // belongs on the same thread as the install.
        return ::CoRevokeClassObject(std::exchange(g_network_registration, 0));
    }
    if (g_network_registration != 0) return S_OK;
    // Registering for multiple use keeps the factory available for more than one creation; with
    // single use COM would withdraw it after the first.
    return ::CoRegisterClassObject(kNetworkListManager, &g_network_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &g_network_registration);
}

// The system tells every sink that connectivity changed (NLM_CONNECTIVITY flags).
__declspec(dllexport) HRESULT FakeWv2_FireConnectivityChanged(int connectivity) {
    HRESULT result = S_OK;
    // Goes over a copy, since a sink that advises another from within its callback makes the list
    // grow and would invalidate the loop. A sink added that way is first called at the next
    // change.
    for (void* sink : std::vector<void*>(g_network_sinks)) {
        if (!sink) continue;
        // Slot 3 is the first method after IUnknown's three, ConnectivityChanged. As with the
        // event lists, a failing sink does not stop the others and the first failure is returned.
        const HRESULT hr = call_slot<HRESULT>(sink, 3, static_cast<INT32>(connectivity));
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

// The sinks advised and not unadvised.
__declspec(dllexport) int FakeWv2_ConnectivitySinks() {
    int n = 0;
    // Counts the entries that are not null, because unadvised sinks leave their place in the list
    // behind: two advised and one unadvised gives 1 with a list of length 2.
    for (void* sink : g_network_sinks) n += sink != nullptr;
    return n;
}

// The newest page given as text (NavigateToString).
__declspec(dllexport) void FakeWv2_LastHtml(wchar_t* buffer, int capacity) { copy_out(g_last_html, buffer, capacity); }

}  // extern "C"
