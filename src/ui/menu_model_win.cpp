// Menu model: items shown and hidden by inserting and removing them at their table place.
#include "ui/menu_model_win.h"

#include <cwchar>

namespace glimwell {

MenuModel::~MenuModel() {
    // A bar given to a window that still exists is taken back first; a destroyed window
    // has destroyed its bar and the popups on it already.
    const bool barAlive = !window_ || (IsWindow(window_) && GetMenu(window_) == bar_);
    if (window_ && barAlive) SetMenu(window_, nullptr);
    // Popups on the bar are destroyed along with the bar by DestroyMenu, so only the off-bar ones,
    // which belong to no menu, are destroyed one by one.
    for (const PopupMenu& popup : popups_)
        if (!popup.onBar) DestroyMenu(popup.menu);
    if (barAlive && bar_) DestroyMenu(bar_);
}

bool MenuModel::Build(std::span<const MenuEntry> entries, std::initializer_list<const wchar_t*> offBar) {
    bar_ = CreateMenu();
    if (!bar_) return false;
    for (const MenuEntry& entry : entries) {
        std::size_t index = 0;
        while (index < popups_.size() && popups_[index].caption != entry.popup) ++index;
        if (index == popups_.size()) {
            bool onBar = true;
            // Captions are compared by their text, not by pointer, so a caption in offBar need not
            // be the same literal as the one in the table.
            for (const wchar_t* caption : offBar)
                if (std::wcscmp(caption, entry.popup) == 0) onBar = false;
            HMENU menu = CreatePopupMenu();
            // On failure the bar and the popups made so far stay in bar_ and popups_, and the
            // destructor frees them.
            if (!menu) return false;
            popups_.push_back({entry.popup, menu, onBar});
            if (onBar) AppendMenuW(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu), entry.popup);
        }
        // A separator (id 0) is always shown, and a null text becomes empty. items_ keeps table
        // order, which Insert relies on to find an item's place.
        items_.push_back({index, entry.id, entry.text ? entry.text : L"", entry.shown || entry.id == 0, entry.enabled});
        // The new item is the last in items_, so it goes after the shown items of its popup that
        // are already there.
        if (items_.back().shown) Insert(items_.back());
    }
    return true;
}

bool MenuModel::AttachTo(HWND window) {
    // When SetMenu fails, window_ stays null and the model keeps ownership of the bar.
    if (!SetMenu(window, bar_)) return false;
    window_ = window;
    return true;
}

HMENU MenuModel::Popup(const wchar_t* caption) const {
    for (const PopupMenu& popup : popups_)
        if (popup.caption == caption) return popup.menu;
    return nullptr;
}

MenuModel::Item* MenuModel::FindItem(UINT id) {
    for (Item& item : items_)
        if (item.id == id && id != 0) return &item;
    return nullptr;
}

const MenuModel::Item* MenuModel::FindItem(UINT id) const {
    // The const overload reuses the non-const search, which changes nothing.
    return const_cast<MenuModel*>(this)->FindItem(id);
}

void MenuModel::Insert(const Item& item) {
    // The place among the shown items of the same popup that come before it in the table.
    UINT position = 0;
    for (const Item& other : items_) {
        if (&other == &item) break;
        if (other.popup == item.popup && other.shown) ++position;
    }
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    if (item.id == 0) {
        info.fMask = MIIM_FTYPE;
        info.fType = MFT_SEPARATOR;
    } else {
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
        info.wID = item.id;
        info.dwTypeData = const_cast<wchar_t*>(item.text.c_str());
        info.fState = item.enabled ? MFS_ENABLED : MFS_DISABLED;
    }
    // TRUE makes position an index among the popup's current items, not a command id.
    InsertMenuItemW(popups_[item.popup].menu, position, TRUE, &info);
}

void MenuModel::Redraw() const {
    if (window_ && IsWindow(window_)) DrawMenuBar(window_);
}

void MenuModel::Show(UINT id, bool shown) {
    Item* item = FindItem(id);
    if (!item || item->shown == shown) return;
    if (shown) {
        item->shown = true;
        Insert(*item);
    } else {
        item->shown = false;
        // RemoveMenu takes the item out without destroying anything; Insert builds it again from
        // the item's stored text and state.
        RemoveMenu(popups_[item->popup].menu, id, MF_BYCOMMAND);
    }
    Redraw();
}

void MenuModel::Enable(UINT id, bool enabled) {
    Item* item = FindItem(id);
    if (!item) return;
    item->enabled = enabled;
    // A hidden item only has its flag changed here; Insert applies the flag when the item is shown
    // again.
    if (item->shown) EnableMenuItem(popups_[item->popup].menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    Redraw();
}

bool MenuModel::IsShown(UINT id) const {
    const Item* item = FindItem(id);
    return item && item->shown;
}

bool MenuModel::IsEnabled(UINT id) const {
    const Item* item = FindItem(id);
    return item && item->enabled;
}

}  // namespace glimwell
