// SubclassLink: one link in a window's procedure chain (SetWindowSubclass). Every message goes
// to the owner's handler first, which answers it or lets it pass on down the chain. What every
// link needs is kept here once: no exception leaves the link (it is traced and the message
// passes on unless already answered), and the link takes itself out at WM_NCDESTROY.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/trace_win.h"

namespace glimwell {

// A message as a link sees it; the handler calls Answer to keep it from the rest of the chain.
struct LinkMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool answered = false;
    LRESULT result = 0;

    void Answer(LRESULT value = 0) {
        answered = true;
        result = value;
    }
};

// `Handler` is a member of `Owner` taking a LinkMessage&; the owner outlives the link or holds it.
template <typename Owner, void (Owner::*Handler)(LinkMessage&)>
class SubclassLink {
public:
    SubclassLink() = default;
    ~SubclassLink() { Remove(); }
    SubclassLink(const SubclassLink&) = delete;
    SubclassLink& operator=(const SubclassLink&) = delete;

    // Links `owner`'s handler into `window`, in front of the links already there. False when
    // this link is in use or the system refuses.
    bool Install(HWND window, Owner& owner) {
        if (window_ || !window) return false;
        owner_ = &owner;
        if (!SetWindowSubclass(window, &Procedure, Id(), reinterpret_cast<DWORD_PTR>(this))) return false;
        window_ = window;
        return true;
    }
    // Takes the link out of a window that still exists; a second call does nothing.
    void Remove() {
        if (!window_) return;
        if (IsWindow(window_)) RemoveWindowSubclass(window_, &Procedure, Id());
        window_ = nullptr;
    }
    HWND Window() const { return window_; }

private:
    UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
        auto* link = reinterpret_cast<SubclassLink*>(data);
        LinkMessage m{window, message, wParam, lParam};
        try {
            (link->owner_->*Handler)(m);
        } catch (...) {
            TraceStoppedException(L"window procedure link");
        }
        if (message == WM_NCDESTROY) {
            RemoveWindowSubclass(window, &Procedure, link->Id());
            link->window_ = nullptr;
        }
        return m.answered ? m.result : DefSubclassProc(window, message, wParam, lParam);
    }

    Owner* owner_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace glimwell
