// Layout tables: making the controls, page panels of tab controls, lookup by layout name.
#include "ui/layout_win.h"

#include <commctrl.h>

#include <string>

#include "ui/canvas_win.h"
#include "ui/dpi_scale.h"

namespace glimwell {

namespace {

// The one window class behind tab page panels and Frame controls, registered on first use by
// RegisterPanelClass.
constexpr wchar_t kPanelClass[] = L"GlimwellPanel";
// Window property that marks a tab control's page panel; its value is the page index + 1.
constexpr wchar_t kPageProperty[] = L"GlimwellPage";
// The same id installs TabSubclass in Build and removes it on WM_NCDESTROY.
constexpr UINT_PTR kTabSubclassId = 1;

// BS_TYPEMASK separates the button type from the other style bits, so only auto radio buttons
// match.
bool IsAutoRadioButton(HWND control) {
    return (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// The Tab key enters a group of radio buttons at its checked button: a radio button that takes
// the focus while unchecked checks itself, so Tab would otherwise change the choice.
void KeepTabStopOnCheckedRadio(HWND radio) {
    // Walks back through the siblings to the one with WS_GROUP, which starts the group; if none
    // has it, the walk stops at the first sibling.
    HWND first = radio;
    while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP))
        if (HWND previous = GetWindow(first, GW_HWNDPREV))
            first = previous;
        else
            break;
    // The group runs from that control up to the next sibling with WS_GROUP; members that are not
    // auto radio buttons are left out.
    std::vector<HWND> group;
    bool anyChecked = false;
    for (HWND control = first; control; control = GetWindow(control, GW_HWNDNEXT)) {
        if (control != first && (GetWindowLongW(control, GWL_STYLE) & WS_GROUP)) break;
        if (!IsAutoRadioButton(control)) continue;
        group.push_back(control);
        anyChecked = anyChecked || SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // A checked button gets the tab stop and the others lose it; with none checked, the group's
    // first radio button keeps it, so Tab can still reach the group.
    for (HWND control : group) {
        const bool stop = anyChecked ? SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED : control == group.front();
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        SetWindowLongW(control, GWL_STYLE, stop ? style | WS_TABSTOP : style & ~WS_TABSTOP);
    }
}

// Page panels and frames: they paint the dialog face and pass their children's
// notifications on to the window that owns the layout (kept in GWLP_USERDATA).
LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for any panel whose GWLP_USERDATA was never set; such a panel keeps its children's
    // messages to itself.
    HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(panel, GWLP_USERDATA));
    switch (message) {
    // A tab control placed on a panel notifies the panel, so the shown page changes here before
    // the owner sees TCN_SELCHANGE.
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code == TCN_SELCHANGE)
            ShowSelectedTabPage(reinterpret_cast<const NMHDR*>(lParam)->hwndFrom);
        [[fallthrough]];
    case WM_COMMAND:
        // Clicking an auto radio button checks it, so the group's tab stop moves to it and Tab
        // later enters the group at the new choice.
        if (HIWORD(wParam) == BN_CLICKED && lParam && IsAutoRadioButton(reinterpret_cast<HWND>(lParam)))
            KeepTabStopOnCheckedRadio(reinterpret_cast<HWND>(lParam));
        [[fallthrough]];
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The owner's result is returned and DefWindowProcW is skipped, so the owner handles
        // controls on panels as if they were its own children.
        if (owner) return SendMessageW(owner, message, wParam, lParam);
        break;
    // Labels and buttons on a panel get a transparent background and the face brush, matching the
    // panel's own COLOR_BTNFACE fill.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_NCDESTROY:
        // Removed while the window still exists.
        RemovePropW(panel, kPageProperty);
        break;
    default:
        break;
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

// A second RegisterClassExW of the same name would fail, so an existing class counts as success
// and Build can run for several windows.
bool RegisterPanelClass() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kPanelClass, &existing)) return true;
    WNDCLASSEXW panelClass{};
    panelClass.cbSize = sizeof panelClass;
    panelClass.lpfnWndProc = PanelProcedure;
    panelClass.hInstance = instance;
    panelClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background given as a system colour index plus one; here the dialog face behind
    // every panel.
    panelClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panelClass.lpszClassName = kPanelClass;
    return RegisterClassExW(&panelClass) != 0;
}

// The display area of a tab control (below its tabs), in its client coordinates.
RECT TabDisplayArea(HWND tab) {
    RECT area{};
    GetClientRect(tab, &area);
    // FALSE shrinks the client rectangle to the part below the tabs where pages show.
    TabCtrl_AdjustRect(tab, FALSE, &area);
    return area;
}

// Keeps the page panels the size of the display area when the tab control is resized.
LRESULT CALLBACK TabSubclass(HWND tab, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Default processing runs first, so the tab control has taken its new size before the display
    // area is measured.
    const LRESULT result = DefSubclassProc(tab, message, wParam, lParam);
    if (message == WM_SIZE) {
        const RECT area = TabDisplayArea(tab);
        // Only children with the page property are resized; they keep their place at the area's
        // corner, set when they were made.
        for (HWND child = GetWindow(tab, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetPropW(child, kPageProperty))
                SetWindowPos(child, nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (message == WM_NCDESTROY) {
        // The subclass takes itself off during the window's last message.
        RemoveWindowSubclass(tab, TabSubclass, kTabSubclassId);
    }
    return result;
}

// Splits at every '|' and keeps empty parts: "A||B" gives "A", "" and "B", and empty text gives
// one empty caption.
std::vector<std::wstring> SplitCaptions(std::wstring_view text) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find(L'|', start);
        parts.emplace_back(text.substr(start, bar == std::wstring_view::npos ? text.npos : bar - start));
        if (bar == std::wstring_view::npos) break;
        start = bar + 1;
    }
    return parts;
}

// The message-box font; when the metrics cannot be read, an empty ScopedFont, which Build replaces
// with the stock GUI font.
ScopedFont MakeMessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return ScopedFont(CreateFontIndirectW(&metrics.lfMessageFont));
    return ScopedFont();
}

}  // namespace

// One record per control made; it stays in entries_ so later rows can name it as their parent and
// callers can look it up by name.
struct Layout::Entry {
    std::wstring name;
    ControlKind kind;
    HWND control = nullptr;
    int id = 0;
    HWND container = nullptr;  // the real parent window
    // Set only for group boxes, to the box's corner: their children are siblings in the same
    // container, not children of the box.
    POINT origin{0, 0};        // where the control's children are placed from, in container pixels
    std::vector<HWND> pages;   // tab controls: one panel per page
    // Rows on a page give places relative to the tab control; subtracting this turns them into
    // page-panel coordinates.
    POINT pageOrigin{0, 0};    // tab controls: the pages' place inside the tab control
    // Points into canvases_, which owns the Canvas; null for every other kind.
    Canvas* canvas = nullptr;
};

Layout::Layout() = default;
Layout::~Layout() = default;

int SystemDpi() {
    ScopedGetDc screen(nullptr);
    // No screen DC or no reported DPI falls back to 96, at which scaling leaves values unchanged.
    const int dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSX) : kLayoutDpi;
    return dpi > 0 ? dpi : kLayoutDpi;
}

int Layout::Scale(int value) const { return ScaleForDpi(value, dpi_); }

// Linear search in build order; when two rows share a name, the first entry wins.
const Layout::Entry* Layout::Find(std::wstring_view name) const {
    for (const Entry& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

HWND Layout::Get(std::wstring_view name) const {
    // An unknown name gives a null handle.
    const Entry* entry = Find(name);
    return entry ? entry->control : nullptr;
}

int Layout::IdOf(std::wstring_view name) const {
    // An unknown name gives 0.
    const Entry* entry = Find(name);
    return entry ? entry->id : 0;
}

Canvas* Layout::CanvasOf(std::wstring_view name) const {
    // Null for an unknown name or for a control that is not a canvas.
    const Entry* entry = Find(name);
    return entry ? entry->canvas : nullptr;
}

bool Layout::Build(HWND window, std::span<const ControlRow> rows, int firstId) {
    // Registers the common control classes used below (tab, up-down, progress, trackbar) before
    // any of them is made.
    INITCOMMONCONTROLSEX classes{sizeof classes,
                                 ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                     ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    if (!window || !RegisterPanelClass()) return false;
    window_ = window;
    dpi_ = SystemDpi();
    // The font is made once and kept for later Build calls on the same Layout.
    if (!font_) font_ = MakeMessageFont();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HFONT font = font_ ? font_.Get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    entries_.reserve(entries_.size() + rows.size());
    // Ids go out in row order from firstId, one per row; spin controls get none.
    int nextId = firstId;
    // These two carry the previous row's container and kind, from which radio groups are split.
    HWND previousContainer = nullptr;
    bool previousWasRadio = false;

    for (const ControlRow& row : rows) {
        // Where the control goes: its real parent and the origin of its coordinates.
        HWND container = window;
        POINT origin{0, 0};
        // A parent must be an earlier row or come from an earlier Build; an unknown name ends the
        // build with false, and the controls already made stay.
        if (row.parent) {
            const Entry* parent = Find(row.parent);
            if (!parent) return false;
            switch (parent->kind) {
            // A group box is no real parent: its children go into the box's own container, shifted
            // by the box's corner.
            case ControlKind::GroupBox:
                container = parent->container;
                origin = parent->origin;
                break;
            case ControlKind::TabControl:
                // A row on a page the tab control does not have ends the build with false.
                if (row.page < 0 || row.page >= static_cast<int>(parent->pages.size())) return false;
                container = parent->pages[row.page];
                // E.g. a page origin of (4, 24) and a row y of 30 at 96 DPI give -24 + 30 = 6, the
                // control's y on the panel.
                origin = {-parent->pageOrigin.x, -parent->pageOrigin.y};
                break;
            default:
                // Any other kind, such as a Frame, is the real parent, and coordinates start at
                // its own corner.
                container = parent->control;
                break;
            }
        }
        // Only the row's numbers are scaled; the origin is already in device pixels.
        const int x = origin.x + Scale(row.x);
        const int y = origin.y + Scale(row.y);
        const int width = Scale(row.width);
        const int height = Scale(row.height);
        const int id = nextId++;
        // A radio button starts a new group unless the row before was a radio button in the same
        // container; any other control starts one as well, which closes a run of radio buttons
        // before it.
        const bool startsGroup = row.kind != ControlKind::RadioButton || !previousWasRadio || container != previousContainer;
        previousWasRadio = row.kind == ControlKind::RadioButton;
        previousContainer = container;

        const wchar_t* className = WC_STATICW;
        DWORD style = WS_CHILD | WS_VISIBLE | row.style;
        DWORD exStyle = 0;
        if (startsGroup) style |= WS_GROUP;
        switch (row.kind) {
        case ControlKind::TabControl:
            className = WC_TABCONTROLW;
            // WS_CLIPCHILDREN keeps the tab control from painting over its page panels.
            style |= WS_CLIPCHILDREN | WS_TABSTOP;
            // The dialog manager's Tab goes on into the controls of the shown page.
            exStyle |= WS_EX_CONTROLPARENT;
            break;
        case ControlKind::GroupBox:
            className = WC_BUTTONW;
            style |= BS_GROUPBOX;
            break;
        case ControlKind::Label:
        case ControlKind::TransparentLabel:
            style |= SS_LEFT;
            break;
        case ControlKind::Edit:
            className = WC_EDITW;
            style |= ES_AUTOHSCROLL | WS_TABSTOP;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Button:
            className = WC_BUTTONW;
            style |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case ControlKind::CheckBox:
            className = WC_BUTTONW;
            style |= BS_AUTOCHECKBOX | WS_TABSTOP;
            break;
        case ControlKind::RadioButton:
            className = WC_BUTTONW;
            // Only the group's first radio button is a tab stop for now; KeepTabStopOnCheckedRadio
            // later moves the stop to the checked one.
            style |= BS_AUTORADIOBUTTON | (startsGroup ? WS_TABSTOP : 0);
            break;
        case ControlKind::Frame:
            className = kPanelClass;
            style |= WS_CLIPCHILDREN;
            exStyle |= WS_EX_STATICEDGE;
            break;
        case ControlKind::PictureBox:
            style |= SS_BITMAP;
            break;
        case ControlKind::ProgressBar:
            className = PROGRESS_CLASSW;
            break;
        case ControlKind::Slider:
            className = TRACKBAR_CLASSW;
            style |= TBS_HORZ | TBS_NOTICKS | WS_TABSTOP;
            break;
        case ControlKind::Canvas:
            break;
        }
        if (row.kind == ControlKind::TransparentLabel) exStyle |= WS_EX_TRANSPARENT;

        Entry entry;
        entry.name = row.name;
        entry.kind = row.kind;
        entry.id = id;
        entry.container = container;
        // A canvas is made by Canvas::Create with only the row's own style bits, so the computed
        // style, WS_GROUP included, is not applied; canvases_ keeps it alive as long as the
        // Layout.
        if (row.kind == ControlKind::Canvas) {
            auto canvas = std::make_unique<Canvas>();
            if (!canvas->Create(container, id, x, y, width, height, row.style)) return false;
            entry.control = canvas->Handle();
            entry.canvas = canvas.get();
            canvases_.push_back(std::move(canvas));
        } else {
            // A tab control's text holds its captions, which become tabs below rather than window
            // text.
            const bool captionIsText = row.kind != ControlKind::TabControl;
            entry.control = CreateWindowExW(exStyle, className, captionIsText ? row.text : L"", style, x, y, width,
                                            height, container, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                            instance, nullptr);
            if (!entry.control) return false;
        }
        SendMessageW(entry.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

        switch (row.kind) {
        case ControlKind::TabControl: {
            // The tabs go in before the display area is measured, because that area lies below the
            // tab row.
            const std::vector<std::wstring> captions = SplitCaptions(row.text);
            for (std::size_t i = 0; i < captions.size(); ++i) {
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = const_cast<wchar_t*>(captions[i].c_str());
                TabCtrl_InsertItem(entry.control, static_cast<int>(i), &item);
            }
            const RECT area = TabDisplayArea(entry.control);
            entry.pageOrigin = {area.left, area.top};
            // One panel per caption; only the first is visible until another tab is selected.
            for (std::size_t i = 0; i < captions.size(); ++i) {
                HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                                            WS_CHILD | (i == 0 ? WS_VISIBLE : 0), area.left, area.top,
                                            area.right - area.left, area.bottom - area.top, entry.control,
                                            nullptr, instance, nullptr);
                if (!page) return false;
                // Panels forward to the layout's window, not to the tab control, so notifications
                // reach the same handler as those of top-level controls.
                SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
                // The stored value is the index + 1, so that the null GetPropW gives for other
                // children is never read as page 0.
                SetPropW(page, kPageProperty, reinterpret_cast<HANDLE>(i + 1));
                entry.pages.push_back(page);
            }
            SetWindowSubclass(entry.control, TabSubclass, kTabSubclassId, 0);
            break;
        }
        case ControlKind::Frame:
            SetWindowLongPtrW(entry.control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            if (row.checked) SendMessageW(entry.control, BM_SETCHECK, BST_CHECKED, 0);
            break;
        case ControlKind::Edit:
            // Caps the characters that can be typed into the box.
            if (row.maxLength > 0) SendMessageW(entry.control, EM_SETLIMITTEXT, row.maxLength, 0);
            // A spin control is added only when its range holds more than one value.
            if (row.spinMax > row.spinMin) {
                // The arrows stand beside the box rather than inside it: inside, they would take
                // most of a narrow box, and it would refuse a second digit typed in.
                HWND spin = CreateWindowExW(0, UPDOWN_CLASSW, L"",
                                            WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS |
                                                UDS_NOTHOUSANDS,
                                            x + width, y, GetSystemMetrics(SM_CXVSCROLL), height, container,
                                            nullptr, instance, nullptr);
                if (spin) {
                    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(entry.control), 0);
                    SendMessageW(spin, UDM_SETRANGE32, row.spinMin, row.spinMax);
                    // The spin starts at the number that the row's text begins with, by _wtoi;
                    // text with no leading digits starts it at 0.
                    SendMessageW(spin, UDM_SETPOS32, 0, _wtoi(row.text));
                }
            }
            break;
        default:
            break;
        }
        // The group box's children are placed from the box's own corner.
        if (row.kind == ControlKind::GroupBox) entry.origin = {x, y};
        entries_.push_back(std::move(entry));
    }
    // Tab stops are set once all rows exist, because a group is judged by its siblings; entries
    // from earlier Build calls are handled again too.
    for (const Entry& entry : entries_)
        if (entry.kind == ControlKind::RadioButton) KeepTabStopOnCheckedRadio(entry.control);
    return true;
}

void ShowSelectedTabPage(HWND tab) {
    // With no tab selected (-1), no page matches, so every page is hidden.
    const int selected = TabCtrl_GetCurSel(tab);
    for (HWND child = GetWindow(tab, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Children without the property give 0 and keep their visibility.
        const auto page = reinterpret_cast<INT_PTR>(GetPropW(child, kPageProperty));
        if (page) ShowWindow(child, page - 1 == selected ? SW_SHOW : SW_HIDE);
    }
}

}  // namespace glimwell
