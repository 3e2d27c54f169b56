// The WebView2 interfaces this program speaks, declared by hand: each one's
// methods in vtable slot order (slots 0-2 are IUnknown's), with the interface
// ids and the few enum values we use. Where the chain of versioned interfaces
// is linear, one struct stands for a run of versions (ICoreWebView2_4 carries
// the slots of _2, _3 and _4), and methods we never call keep their slot with
// loosely typed parameters. Every method is __stdcall and returns HRESULT.
//
// Interfaces newer than the installed runtime are not returned by
// QueryInterface: ask for a versioned interface with ComPtr::query and cope
// with its absence.
#pragma once

#include "base/windows_win32.hpp"

#include <objidl.h>
#include <unknwn.h>

namespace orv::shell::win32::wv2 {

// The engine's event registration cookie (8 bytes, passed by value to remove_*).
struct EventToken {
    // Callers such as watch_permissions and watch_processes let add_* fill a local token and copy
    // it into the ViewState only once registration has succeeded, so a failed call leaves the
    // stored token as it was. The value is opaque: it is handed back to the matching remove_* and
    // has no meaning to the program.
    INT64 value = 0;
};

// A colour as the engine takes it: alpha first.
struct ArgbColor {
    // Member order is the memory layout the engine reads, and the defaults give opaque black. A
    // packed 0xAARRGGBB integer cannot be copied over it on a little-endian machine: 0xFF102030 is
    // stored as 30 20 10 FF, which would read here as a = 0x30, r = 0x20, g = 0x10, b = 0xFF.
    BYTE a = 255;
    BYTE r = 0;
    BYTE g = 0;
    BYTE b = 0;
};
// The colour goes by value into put_DefaultBackgroundColor, so its size is part of the calling
// convention. A fifth member or any padding would make the engine read something other than the
// four channels, and the build stops here instead.
static_assert(sizeof(ArgbColor) == 4 && alignof(ArgbColor) == 1);
// Tokens are passed by value to remove_*. On 32-bit x86 a __stdcall callee pops its own arguments,
// so a struct that was not 8 bytes would leave the stack out of balance after the call.
static_assert(sizeof(EventToken) == 8);

// The fixed INT32 base keeps the argument four bytes wide, as the engine's own enum is. It also
// means that get_ResourceContext may write a value that has no name here, and the variable can
// hold it without undefined behaviour.
enum WebResourceContext : INT32 { kWebResourceContextAll = 0 };
// get_State writes one of these through a pointer, so the base type must stay four bytes wide. A
// download starts in progress and is reported through StateChanged when it moves on; Interrupted
// is the state for which get_InterruptReason has something to tell.
enum DownloadState : INT32 { kDownloadInProgress = 0, kDownloadInterrupted = 1, kDownloadCompleted = 2 };

// The handler aliases and the method signatures below refer to each other in circles: the
// environment takes a controller handler, whose alias names the controller. They use these types
// through pointers alone, so incomplete declarations are enough until the full structs follow.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2ControllerOptions;
struct ICoreWebView2ScriptDialogOpeningEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2BasicAuthenticationRequestedEventArgs;

// A handler the program implements: IUnknown, then Invoke at slot 3.
template <const GUID& Iid, class... Args>
struct HandlerInterface : IUnknown {
    // A static member takes no room in the object and no vtable slot, so generic code can read the
    // id from the type without disturbing the layout. It is a reference to the GUID given as
    // template argument, whereas the engine's interfaces below hold theirs by value.
    static constexpr const GUID& kIid = Iid;
    // Invoke lands at slot 3 because it is the first virtual declared after the three of IUnknown.
    // Any virtual put ahead of it, a destructor included, would push it down, and the engine would
    // then call the wrong function. The arguments come straight from the alias, so their number
    // and widths must match what the engine passes.
    virtual HRESULT STDMETHODCALLTYPE Invoke(Args... args) = 0;
};

// This GUID and the ones like it are template arguments by reference, which needs an object with
// static storage and one identity. As inline constexpr variables at namespace scope they have the
// same address in every translation unit, so a handler alias names the same type wherever the
// header is included.
inline constexpr GUID kIidEnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// One id serves both ways to make a controller: CreateCoreWebView2Controller (slot 3 of the
// environment) and CreateCoreWebView2ControllerWithOptions (slot 21) take the same handler type,
// so one implementation can be passed to either.
inline constexpr GUID kIidControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// Used for the main frame's navigations and for those of frames: add_NavigationStarting and
// add_FrameNavigationStarting take the same handler type. An Invoke therefore cannot tell from its
// arguments' types which of the two called it; two handler objects are needed to treat them
// differently.
inline constexpr GUID kIidNavigationStartingHandler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID kIidNewWindowRequestedHandler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID kIidDownloadStartingHandler{
    0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
// The sender of this event is the download operation and not the view, so its alias has a
// different first argument from the view's events. The second argument carries nothing the program
// needs and is typed as plain IUnknown.
inline constexpr GUID kIidStateChangedHandler{
    0x81336594, 0x7ede, 0x4ba9, {0xbf, 0x71, 0xac, 0xf0, 0xa9, 0x5b, 0x58, 0xdd}};
inline constexpr GUID kIidWebResourceRequestedHandler{
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID kIidWebMessageReceivedHandler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// A completion handler, not an event: it is given the result code first, then the id the engine
// assigned to the script. That id is the string RemoveScriptToExecuteOnDocumentCreated expects, so
// code that means to take a script out again has to copy it during Invoke.
inline constexpr GUID kIidAddScriptCompletedHandler{
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

using ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler =
    HandlerInterface<kIidEnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ICoreWebView2CreateCoreWebView2ControllerCompletedHandler =
    HandlerInterface<kIidControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ICoreWebView2NavigationStartingEventHandler =
    HandlerInterface<kIidNavigationStartingHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using ICoreWebView2NewWindowRequestedEventHandler =
    HandlerInterface<kIidNewWindowRequestedHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ICoreWebView2DownloadStartingEventHandler =
    HandlerInterface<kIidDownloadStartingHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>;
using ICoreWebView2StateChangedEventHandler =
    HandlerInterface<kIidStateChangedHandler, ICoreWebView2DownloadOperation*, IUnknown*>;
using ICoreWebView2WebResourceRequestedEventHandler =
    HandlerInterface<kIidWebResourceRequestedHandler, ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;
using ICoreWebView2WebMessageReceivedEventHandler =
    HandlerInterface<kIidWebMessageReceivedHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler =
    HandlerInterface<kIidAddScriptCompletedHandler, HRESULT, LPCWSTR>;

// What the window refuses: documents it does not keep, launches of other
// programs, certificates the engine could not verify. The handlers' ids: the
// source-changed one from the interface tables; the other two, which
// Microsoft's reference pages do not print, from a binding generated from
// Microsoft's WebView2 metadata.
struct ICoreWebView2SourceChangedEventArgs;
struct ICoreWebView2ServerCertificateErrorDetectedEventArgs;
struct ICoreWebView2LaunchingExternalUriSchemeEventArgs;
// The two ids after this one go with events of later interfaces: the certificate error needs
// ICoreWebView2_14 and the external scheme ICoreWebView2_18. This one belongs to the base
// ICoreWebView2, so it can be registered without querying for a newer interface.
inline constexpr GUID kIidSourceChangedHandler{
    0x3c067f9f, 0x5388, 0x4772, {0x8b, 0x48, 0x79, 0xf7, 0xef, 0x1a, 0xb3, 0x7c}};
inline constexpr GUID kIidServerCertificateErrorDetectedHandler{
    0x969b3a26, 0xd85e, 0x4795, {0x81, 0x99, 0xfe, 0xf5, 0x73, 0x44, 0xda, 0x22}};
inline constexpr GUID kIidLaunchingExternalUriSchemeHandler{
    0x74f712e0, 0x8165, 0x43a9, {0xa1, 0x3f, 0x0c, 0xce, 0x59, 0x7e, 0x75, 0xdf}};
using ICoreWebView2SourceChangedEventHandler =
    HandlerInterface<kIidSourceChangedHandler, ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*>;
using ICoreWebView2ServerCertificateErrorDetectedEventHandler =
    HandlerInterface<kIidServerCertificateErrorDetectedHandler, ICoreWebView2*,
                     ICoreWebView2ServerCertificateErrorDetectedEventArgs*>;
using ICoreWebView2LaunchingExternalUriSchemeEventHandler =
    HandlerInterface<kIidLaunchingExternalUriSchemeHandler, ICoreWebView2*,
                     ICoreWebView2LaunchingExternalUriSchemeEventArgs*>;

// Script dialogs, permission requests, dead engine processes and HTTP
// authentication. The authentication handler's id is the one of Microsoft's
// generated WebView2.h; the others are in the facts table.
inline constexpr GUID kIidScriptDialogOpeningHandler{
    0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}};
// watch_permissions builds this handler with on_permission as its body and deny as the fallback
// for a body that fails, so a request whose handling broke down does not go on to the engine's
// default.
inline constexpr GUID kIidPermissionRequestedHandler{
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
// watch_processes registers this handler with no fallback: there is no answer to give back to the
// engine, as the event only reports what already happened. The reaction itself is started from
// on_process_failed, mostly through a timer and so outside this callback.
inline constexpr GUID kIidProcessFailedHandler{
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr GUID kIidBasicAuthenticationRequestedHandler{
    0x58b4d6c2, 0x18d4, 0x497e, {0xb3, 0x9b, 0x9a, 0x96, 0x53, 0x3f, 0xa2, 0x78}};

using ICoreWebView2ScriptDialogOpeningEventHandler =
    HandlerInterface<kIidScriptDialogOpeningHandler, ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs*>;
using ICoreWebView2PermissionRequestedEventHandler =
    HandlerInterface<kIidPermissionRequestedHandler, ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>;
using ICoreWebView2ProcessFailedEventHandler =
    HandlerInterface<kIidProcessFailedHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using ICoreWebView2BasicAuthenticationRequestedEventHandler =
    HandlerInterface<kIidBasicAuthenticationRequestedHandler, ICoreWebView2*,
                     ICoreWebView2BasicAuthenticationRequestedEventArgs*>;

// Loads that end (NavigationCompleted) and documents that begin to arrive
// (ContentLoading), for the program's page of an application that cannot be
// reached. The ids are in the facts table; ContentLoading's arguments are not
// read.
struct ICoreWebView2NavigationCompletedEventArgs;
// The type stays incomplete, since no definition of it follows. A handler can receive the pointer
// but the compiler rejects a call through it, so reading the arguments would first need a
// definition with the right slots.
struct ICoreWebView2ContentLoadingEventArgs;
inline constexpr GUID kIidNavigationCompletedHandler{
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
inline constexpr GUID kIidContentLoadingHandler{
    0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
using ICoreWebView2NavigationCompletedEventHandler =
    HandlerInterface<kIidNavigationCompletedHandler, ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using ICoreWebView2ContentLoadingEventHandler =
    HandlerInterface<kIidContentLoadingHandler, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;

// Implemented by the program and handed to environment creation.
struct ICoreWebView2EnvironmentOptions : IUnknown {
    // Here the roles are reversed: the program provides the object and the engine calls it. The
    // slots must be filled in this order by the implementing class, and its QueryInterface has to
    // answer to this id.
    static constexpr GUID kIid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
    // By COM's convention the implementer allocates a returned string with CoTaskMemAlloc and the
    // caller frees it. As the engine is the caller for this interface, each get_* must hand out a
    // fresh copy; a pointer to a literal or to a member's buffer would be freed by the engine.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;   // 3
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;   // 4
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                     // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                     // 6
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;  // 8
    // BOOL is a four-byte int. An implementation has to write through the whole pointer and not
    // treat it as a one-byte C++ bool, or three bytes of the engine's variable would keep their
    // old contents.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

struct ICoreWebView2Environment : IUnknown {
    // The id belongs to exactly one version of an interface, and ComPtr::query reads it from the
    // type. Copying a struct to declare a newer version means changing the id together with the
    // slots: the old id would return an object whose table is only promised to reach the old
    // version's end.
    static constexpr GUID kIid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
    // The call only starts the work. A success code means the request was accepted, while the
    // controller, or the reason there is none, comes later as the arguments of the handler's
    // Invoke, so nothing after the call may assume that a controller exists.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // Builds the object that put_Response of the resource event takes. The response comes back
    // through an out pointer with a reference the caller owns, so it belongs in a ComPtr filled by
    // put(), as the other out pointers in the program's code are.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                                LPCWSTR reason_phrase, LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;  // 4
    // Strings the engine returns through LPWSTR* are allocated with the COM task allocator and are
    // the caller's to free with CoTaskMemFree. The same holds for the other get_* methods that
    // return text on the engine's interfaces below.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;        // 5
    // An IUnknown* parameter marks an event that is not subscribed to. The pointer has the same
    // width as the real handler pointer, so the slot and the calling convention are right, but the
    // compiler cannot check the argument; give it a proper handler alias before using it.
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*, EventToken*) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventToken) = 0;    // 7
};

// ICoreWebView2Environment2 ... 10, one linear chain.
struct ICoreWebView2Environment10 : ICoreWebView2Environment {
    // The id is that of version 10, the newest in this run. A runtime that stops at version 9
    // refuses the query although it does have slots 8 to 19, so a caller either gets every method
    // below or none of them.
    static constexpr GUID kIid{0xee0eb9df, 0x6f12, 0x46ce, {0xb5, 0x3f, 0x3f, 0x47, 0xb9, 0xc9, 0x28, 0xe0}};
    // The unnamed parameters and the void** keep this method in its place without declaring a
    // request interface. Deleting the line as unused would move each later method up by one: a
    // call to slot 20 would then reach slot 19, with arguments meant for another function.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR, void**) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND, IUnknown*) = 0;            // 9
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(void**) = 0;                               // 10
    virtual HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) = 0;                    // 11
    virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(IUnknown*, EventToken*) = 0;                   // 12
    virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventToken) = 0;                            // 13
    virtual HRESULT STDMETHODCALLTYPE CreatePrintSettings(void**) = 0;                                         // 14
    virtual HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR*) = 0;                                         // 15
    virtual HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(IUnknown*, EventToken*) = 0;                    // 16
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventToken) = 0;                             // 17
    virtual HRESULT STDMETHODCALLTYPE GetProcessInfos(void**) = 0;                                             // 18
    virtual HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR, IStream*, INT32, void**) = 0;             // 19
    // Step one of making a controller with options: this returns an options object, its put_*
    // methods are called, and only then is it passed to slot 21. It is synchronous, unlike the
    // creation that follows it.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(
        ICoreWebView2ControllerOptions** options) = 0;  // 20
    // Same outcome path as slot 3 of the base interface, with the options as an extra argument.
    // The options are taken into account at creation, so a profile name or private mode has to be
    // set on them before this call.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
        HWND parent, ICoreWebView2ControllerOptions* options,
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 21
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(
        HWND, ICoreWebView2ControllerOptions*, IUnknown*) = 0;  // 22
};

struct ICoreWebView2ControllerOptions : IUnknown {
    static constexpr GUID kIid{0x12aae616, 0x8ccb, 0x44ec, {0xbc, 0xb3, 0xeb, 0x18, 0x31, 0x88, 0x16, 0x35}};
    // These values describe the controller about to be created and not one that already exists. A
    // change to the object after creation does not move a live view to another profile.
    virtual HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) = 0;          // 3
    virtual HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) = 0;          // 4
    // Private mode and profile name are separate settings on the same object. As with the other
    // BOOL getters, the result is a four-byte integer, where any nonzero value counts as true.
    virtual HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) = 0;   // 6
};

// The host side of a view: it ties the engine's window to a parent HWND and governs visibility,
// size, focus and lifetime. The page side, with navigation, scripts and events, is the
// ICoreWebView2 it hands out at slot 25, and the two are reference counted separately.
struct ICoreWebView2Controller : IUnknown {
    static constexpr GUID kIid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;                      // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;                       // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;                          // 5
    // RECT is passed by value, 16 bytes, as in the engine's own declaration. The rectangle holds
    // edges and not a size, in the parent's client coordinates: a view of 800 by 600 placed at 10,
    // 20 is {10, 20, 810, 620}. It does not follow the parent by itself, so a resized window has
    // to set it again.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                           // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;                    // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;                     // 8
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, EventToken*) = 0;    // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventToken) = 0;             // 10
    // Sets both values in one call, so that the page is laid out once for the new pair and not
    // first for the new bounds with the old zoom.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(INT32 reason) = 0;                           // 12
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, EventToken*) = 0;   // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventToken) = 0;            // 14
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, EventToken*) = 0;             // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventToken) = 0;                      // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, EventToken*) = 0;            // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventToken) = 0;                     // 18
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*, EventToken*) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventToken) = 0;         // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;                    // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;                     // 22
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;               // 23
    // Ends the view explicitly. Dropping the last ComPtr is a different thing, because other
    // references to the controller may still be held; after Close, calls on the view are expected
    // to fail, so their HRESULT matters.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                           // 24
    // The way from the controller to the view. The out pointer carries its own reference, as COM
    // requires of returned interfaces, so the view has to be released independently of the
    // controller.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;            // 25
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    // Inheritance places the two methods right after slot 25 of the base. Because of that, a
    // pointer to this struct can be used wherever the base controller is wanted, while a base
    // pointer must be queried for this id first and the query may come back empty.
    static constexpr GUID kIid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(ArgbColor* color) = 0;  // 26
    // The colour travels by value as four packed bytes, which is why its size and alignment are
    // asserted at the top. Alpha is the first byte, so a value-initialised ArgbColor asks for an
    // opaque background.
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(ArgbColor color) = 0;   // 27
};

// The base view interface, which other versions extend. Events with a named handler type are
// subscribed to with type checking; those that take IUnknown* are placeholders. Each derived
// struct counts on this table ending at slot 60, so a line may be retyped here but not added,
// removed or moved.
struct ICoreWebView2 : IUnknown {
    static constexpr GUID kIid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
    // apply_settings gets its object here and checks both the HRESULT and the pointer, so that a
    // success code with a null result is reported as E_POINTER and not dereferenced.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    // Returns the address of the document the view shows now. The program's recovery does not use
    // it: kept_address goes by the last page the window kept, or by the configured address when
    // there is none.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                         // 4
    // Returns once the navigation is accepted, before anything has loaded. Its HRESULT covers
    // failures such as a malformed address; whether the page arrived is told by
    // NavigationCompleted.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    // Shows HTML that has no address of its own. recover sets own_page_pending before it calls
    // this, because the navigation it starts goes through the same events as a page's, and the
    // flag has to be up by the time they are raised.
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;                  // 6
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             EventToken* token) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken token) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                         EventToken* token) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventToken token) = 0;  // 10
    // The event says that the source changed but its arguments are not declared with any content,
    // so a handler asks the sending view through get_Source.
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                                        EventToken* token) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventToken token) = 0;  // 12
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown*, EventToken*) = 0;          // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventToken) = 0;                   // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                              EventToken* token) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventToken token) = 0;  // 16
    // Frames' navigations, with the arguments of the main frame's.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                  EventToken* token) = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken token) = 0;  // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown*, EventToken*) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventToken) = 0;         // 20
    // The engine raises this only while its default script dialogs are off. apply_settings turns
    // AreDefaultScriptDialogsEnabled off, and the two belong together: setting it back to TRUE
    // would bring back the engine's dialogs and silence this event.
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                              EventToken* token) = 0;  // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken token) = 0;  // 22
    // A failure here makes watch_permissions return an error and not go on, since a view without
    // the handler would fall back to the engine's prompts.
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                              EventToken* token) = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventToken token) = 0;  // 24
    // Reports the processes behind the view, with the kind read from the arguments. The handler
    // has to cope with repeats: an unresponsive page is reported again while it hangs, and
    // on_process_failed drops those that come while a recovery timer is set.
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                        EventToken* token) = 0;  // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken token) = 0;  // 26
    // The script runs in documents created after it has been registered and not in the one already
    // showing. Registration is asynchronous, so a navigation that depends on the script should
    // wait for the handler's Invoke.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    // Takes the id that the completion handler of slot 27 received, not the script's text.
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;  // 28
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, IUnknown*) = 0;                   // 29
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(INT32, IStream*, IUnknown*) = 0;          // 30
    // Not what the program's recovery uses: recover calls Navigate with the kept address, which
    // gives the right page even when the view is showing an error page or has just been made again
    // and has nothing to reload.
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                            // 31
    // The json argument must itself be valid JSON: a plain word needs its quotes inside the
    // string, as in "\"ready\"". Slot 33 takes plain text and needs no such quoting. Both depend
    // on IsWebMessageEnabled, which apply_settings turns on.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;                  // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;                // 33
    // Messages from the page arrive here. The event stays silent when IsWebMessageEnabled is off,
    // so the setting and this registration form one channel and have to be kept together.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventToken* token) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken token) = 0;  // 35
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) = 0;                       // 37
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) = 0;                                // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) = 0;                             // 39
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                            // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                         // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, void**) = 0;   // 42
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                              // 43
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             EventToken* token) = 0;  // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken token) = 0;  // 45
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown*, EventToken*) = 0;    // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventToken) = 0;             // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) = 0;                          // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, void*) = 0;               // 49
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) = 0;                 // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                                // 51
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown*, EventToken*) = 0;  // 52
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventToken) = 0;  // 53
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) = 0;                // 54
    // Registering the handler is not enough: the engine raises the event only for requests that
    // match a filter added at slot 57. Without a filter the handler is never called and nothing
    // reports that.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                               EventToken* token) = 0;  // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken token) = 0;  // 56
    // The filter is identified by its address pattern and context together. To take it out again,
    // slot 58 needs the same pair that was added here.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;  // 57
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;  // 58
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown*, EventToken*) = 0;    // 59
    // The last slot of the base interface. ICoreWebView2_4 starts at 61, and from there the
    // numbering runs on through ICoreWebView2_10, _11, _14 and _18, so one method too many or too
    // few above this line would shift the calls made through all of them.
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventToken) = 0;             // 60
};

// ICoreWebView2_2 ... _4, one linear chain.
struct ICoreWebView2_4 : ICoreWebView2 {
    // The id asks for version 4 itself, so a runtime that ends at version 3 gives nothing,
    // although slots 61 to 72 exist there.
    static constexpr GUID kIid{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown*, EventToken*) = 0;  // 61
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventToken) = 0;          // 62
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(IUnknown*) = 0;               // 63
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown*, EventToken*) = 0;            // 64
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventToken) = 0;                     // 65
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager(void**) = 0;                               // 66
    // Leads back from a view to the environment that made it. The result is the base environment
    // interface; the newer creation methods need a further query for ICoreWebView2Environment10.
    virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment**) = 0;             // 67
    virtual HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown*) = 0;                                   // 68
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;                                                // 69
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) = 0;                                  // 70
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, INT32) = 0;  // 71
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) = 0;            // 72
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown*, EventToken*) = 0;                // 73
    virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventToken) = 0;                         // 74
    // A handler decides here, before the download has its file, whether it goes ahead and where
    // to. Progress and the end of the download are then followed on the operation object taken
    // from the arguments.
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                           EventToken* token) = 0;  // 75
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventToken token) = 0;  // 76
};

// ICoreWebView2_5 ... _10, one linear chain: basic authentication.
struct ICoreWebView2_10 : ICoreWebView2_4 {
    // Stands for versions 5 to 10, which add slots 77 to 98. The slots the program calls in this
    // run are the last two, so the twenty before them are here to keep the count.
    static constexpr GUID kIid{0xb1690564, 0x6f5a, 0x4983, {0x8e, 0x48, 0x31, 0xd1, 0x14, 0x3f, 0xec, 0xdb}};
    virtual HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(IUnknown*, EventToken*) = 0;  // 77
    virtual HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventToken) = 0;           // 78
    virtual HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() = 0;                                 // 79
    virtual HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, IUnknown*, IUnknown*) = 0;               // 80
    virtual HRESULT STDMETHODCALLTYPE add_IsMutedChanged(IUnknown*, EventToken*) = 0;              // 81
    virtual HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventToken) = 0;                       // 82
    virtual HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) = 0;                                      // 83
    virtual HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) = 0;                                       // 84
    virtual HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(IUnknown*, EventToken*) = 0;  // 85
    virtual HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventToken) = 0;        // 86
    virtual HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) = 0;                       // 87
    virtual HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(IUnknown*, EventToken*) = 0;  // 88
    virtual HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventToken) = 0;   // 89
    virtual HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) = 0;                  // 90
    virtual HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() = 0;                             // 91
    virtual HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() = 0;                            // 92
    virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(INT32*) = 0;        // 93
    virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(INT32) = 0;         // 94
    virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) = 0;                 // 95
    // POINT goes by value, 8 bytes, while the getter takes a pointer. Placeholders still have to
    // keep this difference if they are ever called, because the width of the arguments is part of
    // the call.
    virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) = 0;                  // 96
    // Slot 97 is reached by counting on from the base: 60 ends ICoreWebView2, 61 to 76 are the
    // sixteen methods of ICoreWebView2_4, and 77 to 96 are the twenty placeholders above.
    virtual HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
        ICoreWebView2BasicAuthenticationRequestedEventHandler* handler, EventToken* token) = 0;  // 97
    virtual HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventToken token) = 0;   // 98
};

// ICoreWebView2_11: the context menu, which the window trims before the engine
// shows it. Slots and ids from the interface tables and, for the menu's own
// interfaces, from a binding generated from Microsoft's WebView2 metadata.
struct ICoreWebView2ContextMenuItemCollection;
// One entry of the menu. trim looks at its name, its kind and, for a submenu, its children, and
// lets an entry that cannot be read stay in the menu with an empty name.
struct ICoreWebView2ContextMenuItem : IUnknown {
    static constexpr GUID kIid{0x7aed49e3, 0xa93f, 0x497a, {0x81, 0x1c, 0x74, 0x9c, 0x6b, 0x6b, 0x6c, 0x65}};
    // The engine's fixed name for the command, which does not change with the display language.
    // The label at slot 4 is the text the user sees, so a rule built on it would work in one
    // language only.
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;            // 3
    virtual HRESULT STDMETHODCALLTYPE get_Label(LPWSTR*) = 0;                // 4
    virtual HRESULT STDMETHODCALLTYPE get_CommandId(INT32*) = 0;             // 5
    virtual HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR*) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE get_Icon(IUnknown**) = 0;              // 7
    // Typed as INT32 and compared with the constants below. trim sets its variable to 0 before the
    // call, so after a failure the entry counts as neither separator nor submenu.
    virtual HRESULT STDMETHODCALLTYPE get_Kind(INT32* kind) = 0;             // 8
    virtual HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL) = 0;               // 9
    virtual HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL*) = 0;              // 10
    virtual HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL) = 0;               // 11
    virtual HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL*) = 0;              // 12
    // Meaningful for submenus. trim asks for it only when the kind is kMenuItemSubmenu, checks the
    // pointer as well as the HRESULT, and then runs itself on the returned collection, so nested
    // levels are trimmed before the one that holds them.
    virtual HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** children) = 0;  // 13
};
// COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND
inline constexpr INT32 kMenuItemSeparator = 3;
// A submenu is the one kind that makes trim go a level deeper. The test depends on this value: a
// wrong number would leave the entries of nested menus as the engine put them.
inline constexpr INT32 kMenuItemSubmenu = 4;
// A live list and not a copy: what is removed from it during the event is missing from the menu
// the engine then shows. That is why trim needs no step that writes the result back.
struct ICoreWebView2ContextMenuItemCollection : IUnknown {
    static constexpr GUID kIid{0xf562a2f5, 0xc415, 0x45cf, {0xb9, 0x09, 0xd4, 0xb7, 0xc1, 0xe2, 0x76, 0xd3}};
    // trim reads the count once and collects entries for all indexes before it removes anything,
    // so the number stays right for the whole loop. A failure ends the work on that level and
    // leaves its entries in place.
    virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) = 0;                                    // 3
    virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) = 0;  // 4
    // Removing an entry moves the ones behind it down by one. With indexes 1 and 4 to remove,
    // taking 1 first turns the old 4 into 3, while taking 4 first leaves 1 where it was. trim
    // removes in the order menu_entries_to_remove returns, so that order matters.
    virtual HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) = 0;                           // 5
};
struct ICoreWebView2ContextMenuRequestedEventArgs : IUnknown {
    static constexpr GUID kIid{0xa1d309ee, 0xc03f, 0x11eb, {0x85, 0x29, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
    // Gives the top level of the menu about to be shown. on_context_menu treats a failure and a
    // null result alike and marks the event as handled, so that an untrimmed menu does not appear.
    virtual HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(IUnknown**) = 0;   // 4
    virtual HRESULT STDMETHODCALLTYPE get_Location(POINT*) = 0;                // 5
    virtual HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32) = 0;        // 6
    virtual HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32*) = 0;       // 7
    // TRUE tells the engine that the program has dealt with the menu, so the engine shows none.
    // refuse_context_menu relies on this as its whole answer when the handler fails; leaving it
    // unset lets the trimmed menu through.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;           // 8
};
// Belongs to slot 100 of ICoreWebView2_11. trim_context_menu treats a runtime without that
// interface as too old and returns an error, so this event is required and not an extra.
inline constexpr GUID kIidContextMenuRequestedHandler{
    0x04d3fe1d, 0xab87, 0x42fb, {0xa8, 0x98, 0xda, 0x24, 0x1d, 0x35, 0xb6, 0x3c}};
using ICoreWebView2ContextMenuRequestedEventHandler =
    HandlerInterface<kIidContextMenuRequestedHandler, ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*>;
// Adds slots 99 to 101 on top of version 10. trim_context_menu keeps the queried pointer in the
// ViewState as view11, because registering and unregistering both need this interface and the base
// view cannot reach these slots.
struct ICoreWebView2_11 : ICoreWebView2_10 {
    static constexpr GUID kIid{0x0be78e56, 0xc193, 0x4051, {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}};
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR, LPCWSTR, LPCWSTR,
                                                                           IUnknown*) = 0;  // 99
    // Typed in full here, whereas ICoreWebView2_14 lists the same slot with a plain IUnknown*.
    // Register through this struct so that the compiler checks the handler.
    virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                               EventToken* token) = 0;  // 100
    virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventToken token) = 0;  // 101
};

// ICoreWebView2_11 ... _14: server certificate errors.
struct ICoreWebView2_14 : ICoreWebView2_10 {
    // The struct extends ICoreWebView2_10 and not ICoreWebView2_11, so slots 99 to 101 are listed
    // again below. In C++ it is therefore no kind of ICoreWebView2_11: going from one to the other
    // takes a query and not a pointer conversion.
    static constexpr GUID kIid{0x6daa4f10, 0x4a90, 0x4753, {0x88, 0x98, 0x77, 0xc5, 0xdf, 0x53, 0x41, 0x65}};
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR, LPCWSTR, LPCWSTR,
                                                                           IUnknown*) = 0;  // 99
    // The same slot as add_ContextMenuRequested of ICoreWebView2_11, repeated as a placeholder. A
    // change to slots 99 to 101 has to be made in both structs, or the methods from 102 on would
    // no longer line up.
    virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(IUnknown*, EventToken*) = 0;        // 100
    virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventToken) = 0;                 // 101
    virtual HRESULT STDMETHODCALLTYPE add_StatusBarTextChanged(IUnknown*, EventToken*) = 0;        // 102
    virtual HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventToken) = 0;                 // 103
    virtual HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR*) = 0;                              // 104
    virtual HRESULT STDMETHODCALLTYPE get_Profile(void**) = 0;                                     // 105
    // Versions 11 to 14 together add slots 99 to 108, and this one is 106. Without a handler the
    // engine keeps its own behaviour for a bad certificate; with one, the choice is made through
    // put_Action on the arguments.
    virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
        ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler, EventToken* token) = 0;  // 106
    virtual HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventToken token) = 0;  // 107
    virtual HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(IUnknown*) = 0;           // 108
};

// ICoreWebView2_15 ... _18: launches of other programs by scheme.
struct ICoreWebView2_18 : ICoreWebView2_14 {
    // Continues from slot 108 of ICoreWebView2_14, with versions 15 to 18 adding 109 to 118. A
    // runtime may offer version 14 and not this one, so each has to be queried for on its own.
    static constexpr GUID kIid{0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};
    virtual HRESULT STDMETHODCALLTYPE add_FaviconChanged(IUnknown*, EventToken*) = 0;              // 109
    virtual HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventToken) = 0;                       // 110
    virtual HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR*) = 0;                                 // 111
    virtual HRESULT STDMETHODCALLTYPE GetFavicon(INT32, IUnknown*) = 0;                            // 112
    virtual HRESULT STDMETHODCALLTYPE Print(IUnknown*, IUnknown*) = 0;                             // 113
    virtual HRESULT STDMETHODCALLTYPE ShowPrintUI(INT32) = 0;                                      // 114
    virtual HRESULT STDMETHODCALLTYPE PrintToPdfStream(IUnknown*, IUnknown*) = 0;                  // 115
    virtual HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(IUnknown*, INT32, LPCWSTR) = 0;     // 116
    // Raised when a page wants an address opened by another program registered for its scheme. The
    // decision is taken through put_Cancel on the arguments, while the handler runs.
    virtual HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
        ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler, EventToken* token) = 0;  // 117
    virtual HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventToken token) = 0;     // 118
};

// Each property is a getter and setter pair in adjacent slots, the getter first. The tables in
// settings_win32.cpp wrap the setters in captureless lambdas, which turn into plain function
// pointers; a pointer to a virtual member could not be stored as such a function.
struct ICoreWebView2Settings : IUnknown {
    static constexpr GUID kIid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) = 0;                  // 3
    // Set to TRUE by apply_settings even though scripts are on by default, so a refusal shows up
    // as an error at start and not as a page that does nothing.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) = 0;                   // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) = 0;              // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) = 0;               // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) = 0;   // 7
    // Turned off by apply_settings. Only then does ScriptDialogOpening reach the program, which
    // can choose the documents whose dialogs it shows.
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) = 0;    // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) = 0;               // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) = 0;                // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) = 0;               // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) = 0;                // 12
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) = 0;    // 13
    // Stays TRUE, because the program trims the engine's menu and does not replace it. With FALSE
    // there would be no default menu for ContextMenuRequested to work on.
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) = 0;     // 14
    // The remaining slots of this struct, 15 to 20, do not appear in the settings tables, so host
    // objects, zoom control and the built-in error page stay as the engine has them.
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) = 0;            // 15
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) = 0;             // 16
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) = 0;             // 17
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) = 0;              // 18
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) = 0;        // 19
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) = 0;         // 20
};

// ICoreWebView2Settings2 ... 6, one linear chain.
struct ICoreWebView2Settings6 : ICoreWebView2Settings {
    // The id is that of version 6, so a runtime that has only versions 2 to 5 fails the query. The
    // lambda for swipe navigation then returns S_FALSE, which FAILED does not count as an error,
    // and apply_settings goes on without the setting.
    static constexpr GUID kIid{0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) = 0;                       // 21
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) = 0;                       // 22
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL*) = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL) = 0;   // 24
    virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL*) = 0;         // 25
    virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL) = 0;          // 26
    virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL*) = 0;          // 27
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL) = 0;           // 28
    virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL*) = 0;                // 29
    virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL) = 0;                 // 30
    virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL*) = 0;          // 31
    // The one method of this run that the program calls, at slot 32. The eleven before it hold the
    // places of versions 2 to 5 and of this property's getter.
    virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL) = 0;           // 32
};

// ICoreWebView2Settings7 ... 9, continuing the chain.
struct ICoreWebView2Settings9 : ICoreWebView2Settings6 {
    // Derives from ICoreWebView2Settings6, so its own slots start at 33. The two newer settings
    // are queried for separately, and a runtime with version 6 but not 9 still gets the swipe
    // setting applied.
    static constexpr GUID kIid{0x0528a73b, 0xe92d, 0x49f4, {0x92, 0x7a, 0xe5, 0x47, 0xdd, 0xda, 0xa3, 0x7d}};
    virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(INT32*) = 0;                // 33
    virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(INT32) = 0;                 // 34
    virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL*) = 0;          // 35
    virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL) = 0;           // 36
    virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL*) = 0;       // 37
    // Set to TRUE where the runtime has it, which lets a page mark parts of itself as window
    // caption through CSS. An older runtime yields S_FALSE and the page loses only that ability.
    virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL) = 0;        // 38
};

// Shared by the main frame's navigations and those of frames. The arguments are valid for the
// duration of the event, so a handler that needs the address later has to keep its own copy of the
// text.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    static constexpr GUID kIid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;              // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) = 0;        // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) = 0;           // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(void**) = 0;        // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;          // 7
    // Must be set before the handler returns: this interface declares no deferral, so the answer
    // cannot be given later.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;           // 8
    // The same number is reported by get_NavigationId of the completed event, which lets the start
    // and the end of one load be matched when several overlap.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) = 0;         // 9
};

// A page asked for a window, by window.open or by a link with a target. Two answers work together
// here: put_NewWindow offers a view to use, and put_Handled says that the program has dealt with
// the request.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    static constexpr GUID kIid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                    // 3
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;    // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;   // 5
    // TRUE without a view set at slot 4 means that no window opens. Left at FALSE, the engine
    // opens a window of its own, outside the rules the program set on its view.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;               // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;              // 7
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) = 0;              // 8
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                     // 9
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(void**) = 0;              // 10
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    static constexpr GUID kIid{0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
    // The operation outlives the event, unlike these arguments. Keep a reference to it to follow
    // the download, since its StateChanged handler is the place where the end is reported.
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;              // 4
    // Stops the download. Slot 9 is a different switch: put_Handled hides the engine's own
    // download display and lets the download run.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;               // 5
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;      // 6
    // The path is where the finished file goes, in place of the one the engine proposes at slot 6.
    // It has to be set during the event, while the choice is still open.
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;      // 7
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;            // 8
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;             // 9
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                   // 10
};

// Represents one download over its whole life. Facts such as address, type and path can be read at
// once, while the state changes over time and is best read again inside a StateChanged handler.
struct ICoreWebView2DownloadOperation : IUnknown {
    static constexpr GUID kIid{0x3d6b6cf2, 0xafe1, 0x44c7, {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}};
    virtual HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(IUnknown*, EventToken*) = 0;       // 3
    virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventToken) = 0;                // 4
    virtual HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(IUnknown*, EventToken*) = 0;    // 5
    virtual HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventToken) = 0;             // 6
    // The handler gets this object back as the sender, so it does not need a reference of its own
    // to the operation. Holding one in the handler would form a cycle, with the operation keeping
    // the handler and the handler keeping the operation.
    virtual HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                                       EventToken* token) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventToken token) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                        // 9
    virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* disposition) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR*) = 0;                       // 11
    virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64*) = 0;             // 12
    virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64*) = 0;                   // 13
    virtual HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR*) = 0;               // 14
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;            // 15
    // The event carries no state itself, so a handler calls this to learn whether the download
    // completed or was interrupted. In-progress is a possible answer too, and then the
    // registration should stay in place.
    virtual HRESULT STDMETHODCALLTYPE get_State(DownloadState* state) = 0;             // 16
    // Read it after get_State has answered kDownloadInterrupted. The value is left as a plain
    // INT32, so code that compares it has to bring its own constants.
    virtual HRESULT STDMETHODCALLTYPE get_InterruptReason(INT32* reason) = 0;          // 17
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;                                    // 18
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;                                     // 19
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;                                    // 20
    virtual HRESULT STDMETHODCALLTYPE get_CanResume(BOOL*) = 0;                        // 21
};

// Nothing of it is read: the view's own Source tells where it is.
struct ICoreWebView2SourceChangedEventArgs : IUnknown {};

// COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION: AlwaysAllow 0, Cancel 1, Default 2;
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2servercertificateerroraction
enum ServerCertificateErrorAction : INT32 { kCertificateErrorCancel = 1 };

// Slot order (Microsoft's reference pages list members by name) and id from a
// binding generated from Microsoft's WebView2 metadata; the event and its
// members: https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_14
struct ICoreWebView2ServerCertificateErrorDetectedEventArgs : IUnknown {
    static constexpr GUID kIid{0x012193ed, 0x7c13, 0x48ff, {0x96, 0x9d, 0xa8, 0x4c, 0x1f, 0x43, 0x2a, 0x14}};
    virtual HRESULT STDMETHODCALLTYPE get_ErrorStatus(INT32*) = 0;                          // 3
    virtual HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* uri) = 0;                      // 4
    virtual HRESULT STDMETHODCALLTYPE get_ServerCertificate(IUnknown**) = 0;                // 5
    // The enum names a single value, yet this getter may write another, such as 2 for the default.
    // The INT32 base makes that valid, so a switch over the result needs a default branch.
    virtual HRESULT STDMETHODCALLTYPE get_Action(ServerCertificateErrorAction* action) = 0;  // 6
    // kCertificateErrorCancel ends the load without offering the user a way round the warning. The
    // untouched default would show the engine's own warning page.
    virtual HRESULT STDMETHODCALLTYPE put_Action(ServerCertificateErrorAction action) = 0;   // 7
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                              // 8
};

// The same sources;
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2launchingexternalurischemeeventargs
struct ICoreWebView2LaunchingExternalUriSchemeEventArgs : IUnknown {
    // The event comes before the other program is started, so put_Cancel(TRUE) keeps it from
    // starting and also keeps the engine's question to the user from appearing.
    static constexpr GUID kIid{0x07d1a6c3, 0x7175, 0x4ba1, {0x93, 0x06, 0xe5, 0x93, 0xca, 0x07, 0xe4, 0x6c}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;               // 3
    virtual HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR*) = 0;      // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) = 0;         // 5
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;           // 6
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;            // 7
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                // 8
};

// The request as the engine is about to send it. It has no slot for a result: an answer from the
// program goes through put_Response of the event's arguments.
struct ICoreWebView2WebResourceRequest : IUnknown {
    static constexpr GUID kIid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;         // 3
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;         // 4
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;   // 5
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;   // 6
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream**) = 0;       // 7
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream*) = 0;        // 8
    virtual HRESULT STDMETHODCALLTYPE get_Headers(void**) = 0;          // 9
};

// Created by slot 4 of the environment and given to put_Response. Unlike the request, it has no
// address, since the engine ties it to the request whose event is being handled.
struct ICoreWebView2WebResourceResponse : IUnknown {
    static constexpr GUID kIid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream**) = 0;       // 3
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream*) = 0;        // 4
    virtual HRESULT STDMETHODCALLTYPE get_Headers(void**) = 0;          // 5
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int*) = 0;         // 6
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int) = 0;          // 7
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) = 0;    // 8
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) = 0;    // 9
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    static constexpr GUID kIid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;     // 3
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;  // 4
    // Setting a response makes the engine use it in place of going to the network. When a handler
    // leaves it unset, the request goes on as usual, so a handler for a local origin has to answer
    // its own misses too.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;   // 5
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                                        // 6
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext*) = 0;                   // 7
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    static constexpr GUID kIid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
    // The address of the document that sent the message. Any document in the view can post once
    // messages are enabled, so this is the value to check before the contents are acted on.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;               // 3
    // Works for any message, as the engine serialises it: a page that posts the string ok yields
    // "ok" with the quotes. Slot 5 returns the bare text but fails when the page posted something
    // other than a string, so its HRESULT separates the two cases.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;       // 4
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;   // 5
};

// Script dialogs (alert, confirm, prompt, beforeunload):
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2scriptdialogopeningeventargs
// Microsoft's pages list the members by name; the slot order of these
// argument interfaces is their declaration order in Microsoft's metadata.
// The kinds: https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2scriptdialogkind
enum ScriptDialogKind : INT32 {
    // The kind decides which of the argument methods count: an alert has only a message, a confirm
    // also needs Accept for a yes, and a prompt uses the default and result texts as well.
    kScriptDialogAlert = 0,
    kScriptDialogConfirm = 1,
    kScriptDialogPrompt = 2,
    // Asked when a page is about to be left. Accept lets the navigation go on, and a handler that
    // returns without it keeps the user on the page.
    kScriptDialogBeforeUnload = 3,
};

struct ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown {
    static constexpr GUID kIid{0x7390bb70, 0xabe0, 0x4843, {0x95, 0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                  // 3: the document that asks
    virtual HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* kind) = 0;      // 4
    virtual HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) = 0;          // 5
    virtual HRESULT STDMETHODCALLTYPE Accept() = 0;                              // 6: OK; not calling it cancels
    virtual HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) = 0;         // 7
    virtual HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) = 0;          // 8
    // Used for a prompt and set before Accept, which is what makes the script receive the text.
    // Without Accept the script gets a cancelled prompt, whatever was written here.
    virtual HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) = 0;          // 9
    // A dialog that runs its own message loop inside the event would re-enter the engine. The
    // deferral lets the handler return first and give the answer later; its type is left loose
    // here.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                   // 10
};

// Permission requests: COREWEBVIEW2_PERMISSION_KIND and _STATE, from
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2permissionkind
enum PermissionKind : INT32 {
    // on_permission does not read the kind at all: trust in the document decides alone. A kind
    // that a later runtime adds is therefore treated like the ones listed here, with no change to
    // this enum.
    kPermissionUnknown = 0,
    kPermissionMicrophone = 1,
    kPermissionCamera = 2,
    kPermissionGeolocation = 3,
    kPermissionNotifications = 4,
    kPermissionOtherSensors = 5,
    kPermissionClipboardRead = 6,
    kPermissionMultipleAutomaticDownloads = 7,
    kPermissionFileReadWrite = 8,
    kPermissionAutoplay = 9,
    kPermissionLocalFonts = 10,
    kPermissionMidiSystemExclusiveMessages = 11,
    kPermissionWindowManagement = 12,
};
// Default leaves the choice to the engine, which may ask the user. on_permission writes Deny for a
// document that is not trusted and does not touch the state for a trusted one; it does not write
// Allow.
enum PermissionState : INT32 { kPermissionDefault = 0, kPermissionAllow = 1, kPermissionDeny = 2 };

// ICoreWebView2PermissionRequestedEventArgs ... 3, one linear chain; the third
// (runtimes from 1.0.1661.34) can keep a decision out of the profile:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs3
struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    static constexpr GUID kIid{0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
    // on_permission parses this text before it asks whether the document is trusted. A failed call
    // and an address that does not parse both end in a denial, so a missing origin cannot pass as
    // one of the program's own.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                  // 3: the requesting document's origin
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) = 0;            // 5
    virtual HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) = 0;     // 6
    // The last value written before the handler returns is the answer. deny calls this as its
    // single step and is noexcept, which lets it also serve as the fallback when the handler body
    // fails.
    virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;      // 7
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                   // 8
};

// The engine hands out the first version, so on_permission takes a reference to it and queries for
// this one. An empty result is no error: the request is still decided, only without control over
// what the profile keeps.
struct ICoreWebView2PermissionRequestedEventArgs3 : ICoreWebView2PermissionRequestedEventArgs {
    static constexpr GUID kIid{0xe61670bc, 0x3dce, 0x4177, {0x86, 0xd2, 0xc6, 0x29, 0xae, 0x3c, 0xb6, 0xac}};
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) = 0;                    // 9
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL) = 0;                     // 10
    virtual HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* saves) = 0;       // 11
    // Called with FALSE before the origin is even read, so that it covers both outcomes, the
    // denial and the engine's default. Set after an early return for a denial, it would miss that
    // path and the decision could be remembered.
    virtual HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) = 0;        // 12
};

// COREWEBVIEW2_PROCESS_FAILED_KIND, from
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2processfailedkind
enum ProcessFailedKind : INT32 {
    // The value is zero, so a zero-initialised variable would look like a dead browser and lead to
    // remaking the view. on_process_failed starts from kUnknownProcessExited for its variable,
    // which remedy_for maps to no action.
    kBrowserProcessExited = 0,
    kRenderProcessExited = 1,
    // Grouped with kRenderProcessExited by remedy_for, so both load the kept page again. The
    // difference is that this one repeats while the page hangs, which the check for a running
    // timer absorbs.
    kRenderProcessUnresponsive = 2,
    // From here to the end of the enum, remedy_for falls to its default branch and answers
    // Remedy::None, as it does for a number not named here. A kind that needs a recovery has to be
    // given its own case there.
    kFrameRenderProcessExited = 3,
    kUtilityProcessExited = 4,
    kSandboxHelperProcessExited = 5,
    kGpuProcessExited = 6,
    kPpapiPluginProcessExited = 7,
    kPpapiBrokerProcessExited = 8,
    kUnknownProcessExited = 9,
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    static constexpr GUID kIid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
    // The single method the program needs, so later versions of these arguments are not declared.
    // on_process_failed returns without acting when this fails, as it would not know which remedy
    // fits.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;  // 3
};

// COREWEBVIEW2_WEB_ERROR_STATUS: why a navigation failed, from
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2weberrorstatus
enum WebErrorStatus : INT32 {
    // Listed in numeric order with each value written out, so a line put in the middle cannot
    // renumber the rest. Later runtimes may report numbers beyond the last one, and code that
    // switches on the status needs a default for them.
    kWebErrorUnknown = 0,
    kWebErrorCertificateCommonNameIsIncorrect = 1,
    kWebErrorCertificateExpired = 2,
    kWebErrorClientCertificateContainsErrors = 3,
    kWebErrorCertificateRevoked = 4,
    kWebErrorCertificateIsInvalid = 5,
    kWebErrorServerUnreachable = 6,
    kWebErrorTimeout = 7,
    kWebErrorHttpInvalidServerResponse = 8,
    kWebErrorConnectionAborted = 9,
    kWebErrorConnectionReset = 10,
    kWebErrorDisconnected = 11,
    kWebErrorCannotConnect = 12,
    kWebErrorHostNameNotResolved = 13,
    // A load that was stopped or replaced by another, and not a sign that the server is out of
    // reach. Treating it like kWebErrorCannotConnect would put an error page over a navigation the
    // user or the program had just started.
    kWebErrorOperationCanceled = 14,
    kWebErrorRedirectFailed = 15,
    kWebErrorUnexpectedError = 16,
    // This value and the next mean that a server or proxy answered and wanted credentials. The
    // host was reached, which sets them apart from the connection errors above.
    kWebErrorValidAuthenticationCredentialsRequired = 17,
    kWebErrorValidProxyAuthenticationRequired = 18,
};

// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    static constexpr GUID kIid{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
    // Read this first: the error status at slot 4 explains a failure and says nothing useful about
    // a load that succeeded.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;                 // 3
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(WebErrorStatus* status) = 0;   // 4
    // Matches the id from the starting event. A completion may belong to an earlier navigation
    // that a newer one replaced, and comparing the two numbers tells them apart.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;                 // 5
};

// HTTP authentication (ICoreWebView2_10):
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2basicauthenticationrequestedeventargs
struct ICoreWebView2BasicAuthenticationRequestedEventArgs : IUnknown {
    static constexpr GUID kIid{0xef05516f, 0xd897, 0x4f9e, {0xb6, 0x72, 0xd8, 0xe2, 0x30, 0x7a, 0x3f, 0xb0}};
    // For a server's challenge this is the address that asked for credentials. As a proxy puts its
    // own address here, the value must not be taken to be the page's address.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                  // 3: a proxy's challenge: the proxy
    virtual HRESULT STDMETHODCALLTYPE get_Challenge(LPWSTR* challenge) = 0;      // 4
    // The object that user name and password would be written to. It is typed as IUnknown, so
    // supplying credentials needs an interface for it to be declared and queried first.
    virtual HRESULT STDMETHODCALLTYPE get_Response(IUnknown** response) = 0;     // 5
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;              // 6
    // TRUE refuses the challenge, so the engine neither asks the user nor sends credentials. Like
    // the response, it has to be set before the handler returns, or before a deferral taken at
    // slot 8 is completed.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;               // 7
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void**) = 0;                   // 8
};

// The loader's exports (WebView2Loader.dll), and the installed runtime's own
// entry point that the loader calls (EmbeddedBrowserWebView.dll).
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionStringFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);
using CreateWebViewEnvironmentWithOptionsInternalFn = HRESULT(STDAPICALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace orv::shell::win32::wv2
