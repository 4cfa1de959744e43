#include "lock/prompt/access.h"
#include <uiautomationclient.h>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "lock/prompt/elements.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/utf.h"

namespace lock {

namespace {

// Microsoft's values. MinGW's uiautomationcoreapi.h does not compile as C++, and its other
// headers lack these.
constexpr LONG rootObjectId = -25, appendRuntimeId = 3;
constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201);
constexpr EVENTID focusChangedEvent = 20005, liveRegionChangedEvent = 20024;
constexpr int childrenInvalidated = 2; // StructureChangeType_ChildrenInvalidated
constexpr LONG assertiveSetting = 2; // LiveSetting: Assertive

// Every function bound at first use; any may be missing (Wine has no notification events,
// Windows 7 no UiaDisconnectProvider).
struct Uia {
    LRESULT(WINAPI* returnProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* hostProvider)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raiseEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* raiseStructure)(IRawElementProviderSimple*, int, int*, int) = nullptr;
    BOOL(WINAPI* clientsListening)() = nullptr;
    HRESULT(WINAPI* disconnect)(IRawElementProviderSimple*) = nullptr;
    // oleaut32, which uiautomationcore loads anyway.
    decltype(&SysAllocString) allocString = nullptr;
    decltype(&SysFreeString) freeString = nullptr;
    decltype(&SafeArrayCreateVector) createVector = nullptr;
    decltype(&SafeArrayPutElement) putElement = nullptr;
};

// Whether uiautomationcore.dll was ever bound: a window no reader asked for lets its root go
// without loading it.
std::atomic<bool> bound{false};

const Uia& uia() {
    static const Uia functions = [] {
        bound = true;
        Uia u;
        const wchar_t *core = L"uiautomationcore.dll", *ole = L"oleaut32.dll";
        u.returnProvider = win::systemFunction<decltype(u.returnProvider)>(core, "UiaReturnRawElementProvider");
        u.hostProvider = win::systemFunction<decltype(u.hostProvider)>(core, "UiaHostProviderFromHwnd");
        u.raiseEvent = win::systemFunction<decltype(u.raiseEvent)>(core, "UiaRaiseAutomationEvent");
        u.raiseStructure = win::systemFunction<decltype(u.raiseStructure)>(core, "UiaRaiseStructureChangedEvent");
        u.clientsListening = win::systemFunction<decltype(u.clientsListening)>(core, "UiaClientsAreListening");
        u.disconnect = win::systemFunction<decltype(u.disconnect)>(core, "UiaDisconnectProvider");
        u.allocString = win::systemFunction<decltype(u.allocString)>(ole, "SysAllocString");
        u.freeString = win::systemFunction<decltype(u.freeString)>(ole, "SysFreeString");
        u.createVector = win::systemFunction<decltype(u.createVector)>(ole, "SafeArrayCreateVector");
        u.putElement = win::systemFunction<decltype(u.putElement)>(ole, "SafeArrayPutElement");
        return u;
    }();
    return functions;
}

struct Node;

// A window's elements as last painted, shared rather than copied: a provider reads them
// without holding the guard.
using Elements = std::shared_ptr<const std::vector<Element>>;

// What the providers read, and what readers were told. UI Automation may call the providers
// on any thread, hence the guard; and the lock's windows are destroyed as the process ends,
// after other files' statics may be gone, hence made once and never destroyed.
struct Shared {
    std::mutex guard;
    std::vector<std::pair<HWND, Node*>> roots; // one reference each, until the window goes
    HWND primary = nullptr;
    Elements elements; // the primary's, as last painted
    int view = 0;      // the primary's view, part of each element's runtime id (below)
    const Elements bare = std::make_shared<const std::vector<Element>>(elementsOf(View{}, false, 0, 0));
    Heard heard; // GUI thread only
};
Shared& shared() {
    static Shared* const s = new Shared;
    return *s;
}

// A reader asked for a window: from then on, events are raised (and the DLL is loaded).
std::atomic<bool> asked{false};

// The window's elements as it shows them now; null once it is gone.
Elements elementsNow(HWND hwnd) {
    Shared& s = shared();
    std::lock_guard<std::mutex> g(s.guard);
    if (std::none_of(s.roots.begin(), s.roots.end(), [hwnd](const auto& r) { return r.first == hwnd; })) return {};
    if (hwnd != s.primary) return s.bare;
    return s.elements ? s.elements : s.bare;
}

constexpr NavigateDirection navigateDirection[] = {NavigateDirection_Parent, NavigateDirection_NextSibling,
                                                    NavigateDirection_PreviousSibling, NavigateDirection_FirstChild,
                                                    NavigateDirection_LastChild};
static_assert(navigateDirection[int(Direction::parent)] == NavigateDirection_Parent &&
              navigateDirection[int(Direction::lastChild)] == NavigateDirection_LastChild);

void putInt(VARIANT* v, LONG value) {
    v->vt = VT_I4;
    v->lVal = value;
}
void putBool(VARIANT* v, bool value) {
    v->vt = VT_BOOL;
    v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
HRESULT putText(VARIANT* v, std::string_view text) {
    const auto wide = win::u16(text);
    if (!wide || !uia().allocString) return S_OK; // left empty
    v->bstrVal = uia().allocString(wide->c_str());
    if (!v->bstrVal) return E_OUTOFMEMORY;
    v->vt = VT_BSTR;
    return S_OK;
}

// One element of one window, known by its part: a provider holds no copy of what it shows,
// so one that outlives its element (a client keeps it across a repaint) answers that the
// element is gone. No pattern at all: nothing to read the typed text through, nothing to act.
// The tree's logic is elements.h's; these methods only adapt it to UI Automation.
struct Node final : IRawElementProviderSimple, IRawElementProviderFragment, IRawElementProviderFragmentRoot {
    std::atomic<ULONG> refs{1};
    const HWND hwnd;
    const Part part;

    Node(HWND h, Part p) : hwnd(h), part(p) {}
    // The window's root, a new reference; null once the window is gone.
    static Node* root(HWND hwnd);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** out) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override;
    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override;
    // IRawElementProviderFragmentRoot, the window's own
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;
};

// The provider of a part of the same window, handed out as a new reference; the pane's is
// its root.
HRESULT give(HWND hwnd, Part part, IRawElementProviderFragment** out) {
    *out = part == Part::window ? Node::root(hwnd) : new (std::nothrow) Node(hwnd, part);
    return *out ? S_OK : part == Part::window ? elementNotAvailable : E_OUTOFMEMORY;
}

Node* Node::root(HWND hwnd) {
    Shared& s = shared();
    std::lock_guard<std::mutex> g(s.guard);
    for (auto& [w, node] : s.roots)
        if (w == hwnd) {
            node->AddRef();
            return node;
        }
    return nullptr;
}

HRESULT Node::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IRawElementProviderSimple))
        *out = static_cast<IRawElementProviderSimple*>(this);
    else if (riid == __uuidof(IRawElementProviderFragment))
        *out = static_cast<IRawElementProviderFragment*>(this);
    else if (riid == __uuidof(IRawElementProviderFragmentRoot) && part == Part::window)
        *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG Node::AddRef() {
    return ++refs;
}

ULONG Node::Release() {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
}

HRESULT Node::get_ProviderOptions(ProviderOptions* out) {
    if (!out) return E_POINTER;
    *out = ProviderOptions_ServerSideProvider;
    return S_OK;
}

HRESULT Node::GetPatternProvider(PATTERNID, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

HRESULT Node::GetPropertyValue(PROPERTYID id, VARIANT* out) {
    if (!out) return E_POINTER;
    out->vt = VT_EMPTY;
    const Elements all = elementsNow(hwnd);
    const Element* e = all ? elementOf(*all, part) : nullptr;
    if (!e) return elementNotAvailable;
    const bool inner = part != Part::window; // the window's other properties are its host's
    switch (id) {
    case UIA_ControlTypePropertyId: putInt(out, controlTypeOf(e->role)); break;
    case UIA_NamePropertyId: return putText(out, e->name);
    case UIA_AutomationIdPropertyId:
        if (inner) return putText(out, automationIdOf(part));
        break;
    case UIA_IsPasswordPropertyId:
        if (inner) putBool(out, e->password);
        break;
    case UIA_IsKeyboardFocusablePropertyId:
        if (inner) putBool(out, e->focusable);
        break;
    case UIA_HasKeyboardFocusPropertyId:
        if (inner) putBool(out, e->focused);
        break;
    case UIA_IsEnabledPropertyId:
        if (inner) putBool(out, true);
        break;
    case UIA_IsOffscreenPropertyId:
        if (inner) putBool(out, e->offscreen);
        break;
    case UIA_LiveSettingPropertyId:
        if (e->assertive) putInt(out, assertiveSetting);
        break;
    }
    return S_OK;
}

HRESULT Node::get_HostRawElementProvider(IRawElementProviderSimple** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (part != Part::window || !uia().hostProvider) return S_OK;
    return uia().hostProvider(hwnd, out);
}

HRESULT Node::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const Elements all = elementsNow(hwnd);
    if (!all || !elementOf(*all, part)) return elementNotAvailable;
    for (int d = 0; d < int(std::size(navigateDirection)); ++d)
        if (navigateDirection[d] == direction) {
            const std::optional<Part> to = neighbour(*all, part, Direction(d));
            return to ? give(hwnd, *to, out) : S_OK;
        }
    return S_OK;
}

HRESULT Node::GetRuntimeId(SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const Elements all = elementsNow(hwnd);
    if (!all || !elementOf(*all, part)) return elementNotAvailable;
    if (part == Part::window) return S_OK; // UI Automation makes it from the window
    const Uia& u = uia();
    if (!u.createVector || !u.putElement) return E_FAIL;
    SAFEARRAY* id = u.createVector(VT_I4, 0, 3);
    if (!id) return E_OUTOFMEMORY;
    // Each view's elements are new elements: a reader that had the clock view's field
    // focused hears the prompt's field take the focus, as a field of its own.
    LONG values[3] = {appendRuntimeId, static_cast<LONG>(part), 0};
    {
        std::lock_guard<std::mutex> g(shared().guard);
        if (hwnd == shared().primary) values[2] = shared().view;
    }
    for (LONG i = 0; i < 3; ++i) u.putElement(id, &i, &values[i]);
    *out = id;
    return S_OK;
}

HRESULT Node::get_BoundingRectangle(UiaRect* out) {
    if (!out) return E_POINTER;
    *out = UiaRect{};
    const Elements all = elementsNow(hwnd);
    const Element* e = all ? elementOf(*all, part) : nullptr;
    if (!e) return elementNotAvailable;
    RECT w{};
    if (e->box.width() <= 0 || e->box.height() <= 0 || !GetWindowRect(hwnd, &w)) return S_OK;
    *out = {double(w.left + e->box.left), double(w.top + e->box.top), double(e->box.width()), double(e->box.height())};
    return S_OK;
}

HRESULT Node::GetEmbeddedFragmentRoots(SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

// The lock window keeps the keys whichever element is asked to take them.
HRESULT Node::SetFocus() {
    const Elements all = elementsNow(hwnd);
    return all && elementOf(*all, part) ? S_OK : elementNotAvailable;
}

HRESULT Node::get_FragmentRoot(IRawElementProviderFragmentRoot** out) {
    if (!out) return E_POINTER;
    *out = root(hwnd);
    return *out ? S_OK : elementNotAvailable;
}

HRESULT Node::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    RECT w{};
    const Elements all = elementsNow(hwnd);
    if (!all || !GetWindowRect(hwnd, &w)) return S_OK;
    const std::optional<Part> at = partAt(*all, x - w.left, y - w.top);
    return at ? give(hwnd, *at, out) : S_OK; // none: the window itself
}

HRESULT Node::GetFocus(IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const Elements all = elementsNow(hwnd);
    const std::optional<Part> focused = all ? focusedPart(*all) : std::nullopt;
    return focused ? give(hwnd, *focused, out) : S_OK;
}

#ifdef TESMARIN_SEAM_UIA
// The test copy's recorder, never in the shipped program: each event raised, as a line of the
// file TESMARIN_UIA_EVENTS names, with the element's id and its name as the provider gives it;
// and each WM_GETOBJECT answered, with what was handed to UI Automation.
void writeRecord(const std::string& line) {
    wchar_t path[MAX_PATH]{};
    const DWORD n = GetEnvironmentVariableW(L"TESMARIN_UIA_EVENTS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    win::OwnedHandle file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) WriteFile(file.h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
void record(const char* event, Node& node) {
    std::string line = std::string(event) + '\t' + std::string(automationIdOf(node.part)) + '\t';
    VARIANT name{};
    if (node.GetPropertyValue(UIA_NamePropertyId, &name) == S_OK && name.vt == VT_BSTR) {
        line += win::fromUtf16(name.bstrVal, wcslen(name.bstrVal));
        uia().freeString(name.bstrVal);
    }
    writeRecord(line + '\n');
}
void recordObject(WPARAM wParam, LPARAM lParam) {
    writeRecord("object\t" + std::to_string(wParam) + '\t' + std::to_string(lParam) + '\n');
}
#else
void record(const char*, Node&) {}
void recordObject(WPARAM, LPARAM) {}
#endif

// Events are raised once a reader asked for a window, or one runs.
bool readersListen() {
    BOOL readerRunning = FALSE;
    return asked || (SystemParametersInfoW(SPI_GETSCREENREADER, 0, &readerRunning, 0) && readerRunning);
}

// The focus moves to the field when the lock shows, also while another window keeps the
// foreground and the keys come through the hook, so that a reader takes them as typed into a
// password field.
void raise(HWND hwnd, Part part, EVENTID id) {
    if (!readersListen()) return;
    const Uia& u = uia();
    if (!u.raiseEvent) return;
    Node* node = new (std::nothrow) Node(hwnd, part);
    if (!node) return;
    record(id == focusChangedEvent ? "focus" : "live", *node);
    if (!u.clientsListening || u.clientsListening()) u.raiseEvent(node, id);
    node->Release();
}

// The window's children changed (the view did): a reader that re-reads the window finds them.
void raiseChildrenChanged(HWND hwnd) {
    if (!readersListen()) return;
    const Uia& u = uia();
    Node* root = Node::root(hwnd);
    if (!root) return;
    record("structure", *root);
    if (u.raiseStructure && (!u.clientsListening || u.clientsListening()))
        u.raiseStructure(root, childrenInvalidated, nullptr, 0);
    root->Release();
}

} // namespace

void registerRoot(HWND hwnd) {
    Node* node = new (std::nothrow) Node(hwnd, Part::window);
    if (!node) return; // then the window has no reader's tree; the lock goes on
    Shared& s = shared();
    std::lock_guard<std::mutex> g(s.guard);
    s.roots.emplace_back(hwnd, node); // the table's reference, until the window goes
}

IRawElementProviderSimple* providerOf(HWND hwnd) {
    if (!uia().returnProvider) return nullptr; // no reader can ask then
    asked = true;
    return Node::root(hwnd);
}

LRESULT answerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // As UiaReturnRawElementProvider's page asks, wParam and lParam go on as they came, for
    // UI Automation's clients and, through its proxy, MSAA's: only the root's id is put in the
    // sign-extended form that UI Automation's own clients send (callers may widen the 32-bit
    // value either way), the only form Wine's UiaReturnRawElementProvider matches.
    if (static_cast<LONG>(lParam) == rootObjectId) lParam = rootObjectId;
    win::Com<IRawElementProviderSimple> provider;
    *provider.out() = providerOf(hwnd);
    if (!provider) return 0;
    recordObject(wParam, lParam);
    return uia().returnProvider(hwnd, wParam, lParam, provider.p);
}

void showToReaders(HWND hwnd, bool primary, int w, int h, const View& view, uint64_t answers) {
    if (!primary) return; // a bare pane, whatever it paints
    bool newWindow = false;
    {
        Elements now = std::make_shared<const std::vector<Element>>(elementsOf(view, true, w, h));
        std::lock_guard<std::mutex> g(shared().guard);
        newWindow = shared().primary != hwnd;
        shared().primary = hwnd;
        shared().elements = std::move(now);
        shared().view = view.prompt ? 1 : 0;
    }
    Heard& heard = shared().heard;
    // A message that came, went or changed while the lock is up: readers walk the children again.
    const bool viewChanged =
        heard.shown && !view.bare && (heard.prompt != view.prompt || heard.lockMessage != view.lockMessage);
    News news = hear(heard, view, answers);
    // A rebuild's new primary window: its field takes the focus of its own.
    if (newWindow && heard.shown) news.focus = true;
    if (viewChanged) raiseChildrenChanged(hwnd);
    if (news.focus) raise(hwnd, Part::field, focusChangedEvent);
    if (news.message) raise(hwnd, Part::message, liveRegionChangedEvent);
}

void forgetReaders(HWND hwnd) {
    Node* root = nullptr;
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> g(s.guard);
        for (auto at = s.roots.begin(); at != s.roots.end(); ++at)
            if (at->first == hwnd) {
                root = at->second;
                s.roots.erase(at);
                break;
            }
        if (hwnd == s.primary) {
            s.primary = nullptr;
            s.elements.reset();
        }
    }
    if (!root) return;
    if (bound) { // else no reader ever asked: nothing to tell UI Automation, nothing to load
        const Uia& u = uia();
        if (u.disconnect) u.disconnect(root);
        if (u.returnProvider) u.returnProvider(hwnd, 0, 0, nullptr);
    }
    root->Release();
}

} // namespace lock
