/*
 * Moves values between a dialog's controls and its variables, in the direction m_bSaveAndValidate
 * gives: true reads the controls, false fills them. The DDX_ functions find their control through
 * PrepareCtrl or PrepareEditCtrl, which remember it in the CDataExchange. The DDV_ checks rely on
 * that memory, so a check must come right after the exchange of its value, or the focus goes to
 * another control. A failure ends in a CUserException: later exchanges don't run, and variables
 * already read keep their new values.
 */
#include "platform/ui/data_exchange.h"

#include "platform/ui/combo_box.h"
#include "platform/ui/list_box.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wnd.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

void AfxThrowUserException() {
    // Thrown by value, so a handler must catch the object or a reference to it; one for a pointer
    // would not match.
    throw CUserException();
}

HWND CDataExchange::PrepareCtrl(int id) {
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), id) : nullptr;
    // A missing dialog or control throws without a message, and the control remembered before
    // stays in place.
    if (!h) AfxThrowUserException();
    m_idLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    // PrepareCtrl resets the edit flag, so the flag can be set only after it.
    HWND h = PrepareCtrl(id);
    m_bEditLastControl = TRUE;
    return h;
}

// Never returns normally. While filling there is no input to correct, so it throws without moving
// the focus.
void CDataExchange::Fail() {
    if (!m_bSaveAndValidate) AfxThrowUserException();
    if (m_idLastControl && ::IsWindow(m_idLastControl)) {
        ::SetFocus(m_idLastControl);
        // Selects the whole text, so that the user's next typing replaces the rejected entry.
        if (m_bEditLastControl) ::SendMessage(m_idLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {
CString textOf(HWND h) {
    int n = ::GetWindowTextLength(h);
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    int got = ::GetWindowText(h, buf.data(), n + 1);
    // Uses the count actually copied, not the length asked for beforehand.
    return CString(buf.data(), got);
}

std::string asciiTrimmed(const CString& text, bool* ok) {
    CString t = text;
    t.Trim();
    std::string out;
    *ok = true;
    for (int i = 0; i < t.GetLength(); ++i) {
        // Narrowing to char could turn a foreign character into a digit: U+0135 would become 0x35,
        // "5". The flag makes the caller reject such text instead.
        if (t[i] > 127) *ok = false;
        out += static_cast<char>(t[i]);
    }
    return out;
}

// The message comes first, then Fail moves the focus and throws. The noreturn promise holds
// because Fail throws on each path.
[[noreturn]] void failWith(CDataExchange* dx, const char16_t* message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->Fail();
}

// The parsers are called with trimmed, non-empty ASCII text and write the value only on success,
// so a rejected entry leaves the variable unchanged.
void exchangeNumber(CDataExchange* dx, int id, auto& value, const char16_t* format, const char16_t* prompt,
                    auto parse) {
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        bool ok;
        std::string s = asciiTrimmed(textOf(h), &ok);
        if (!ok || s.empty() || !parse(s, value)) failWith(dx, prompt);
    } else {
        CString s;
        s.Format(format, value);
        ::SetWindowText(h, s.GetString());
    }
}
} // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND h = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = textOf(h);
    else
        ::SetWindowText(h, value.GetString());
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    exchangeNumber(dx, id, value, u"%d", u"Please enter an integer.", [](const std::string& s, int& v) {
        char* end = nullptr;
        errno = 0;
        long long r = std::strtoll(s.c_str(), &end, 10);
        // A character left over, as in "12a", or an overflow of long long is refused. "3000000000"
        // parses but exceeds INT32_MAX, so the range test refuses it.
        if (*end || errno || r < INT32_MIN || r > INT32_MAX) return false;
        v = static_cast<int>(r);
        return true;
    });
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    exchangeNumber(dx, id, value, u"%u", u"Please enter a positive integer.",
                   [](const std::string& s, UINT& v) {
                       // strtoull accepts a minus sign and wraps the result around, so it has to
                       // be refused beforehand. The text is trimmed, which puts any sign at index
                       // 0.
                       if (s[0] == '-') return false;
                       char* end = nullptr;
                       errno = 0;
                       unsigned long long r = std::strtoull(s.c_str(), &end, 10);
                       if (*end || errno || r > UINT32_MAX) return false;
                       v = static_cast<UINT>(r);
                       return true;
                   });
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
    exchangeNumber(dx, id, value, u"%.15g", u"Please enter a number.", [](const std::string& s, double& v) {
        char* end = nullptr;
        errno = 0;
        double r = std::strtod(s.c_str(), &end);
        // strtod reads "inf" and "nan" without an error, so they need the finite test; "1e999"
        // already sets errno.
        if (*end || errno || !std::isfinite(r)) return false;
        v = r;
        return true;
    });
}

void DDX_Text(CDataExchange* dx, int id, float& value) {
    double d = value;
    DDX_Text(dx, id, d);
    // Not reached when the entry is refused, because the exchange above throws; the float then
    // keeps its old value.
    if (dx->m_bSaveAndValidate) value = static_cast<float>(d);
}

void DDX_Text(CDataExchange* dx, int id, short& value) {
    exchangeNumber(dx, id, value, u"%hd", u"Please enter an integer between -32768 and 32767.",
                   [](const std::string& s, short& v) {
                       char* end = nullptr;
                       errno = 0;
                       long r = std::strtol(s.c_str(), &end, 10);
                       if (*end || errno || r < INT16_MIN || r > INT16_MAX) return false;
                       v = static_cast<short>(r);
                       return true;
                   });
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    // The value is the button's BST_ state, not a boolean, so an indeterminate check box keeps its
    // state both ways.
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& wnd) {
    // Attaching happens once, whatever the direction; later exchanges of the same dialog stop
    // here.
    if (wnd.GetSafeHwnd()) return;
    HWND h = dx->PrepareCtrl(id);
    if (!wnd.Attach(h)) dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
    // Reading checks the length, and exactly maxChars passes. Filling sets the limit on the edit
    // prepared last, so the user can't type past it.
    if (dx->m_bSaveAndValidate && value.GetLength() > maxChars) {
        CString msg;
        msg.Format(u"Please enter no more than %d characters.", maxChars);
        failWith(dx, msg.GetString());
    } else if (!dx->m_bSaveAndValidate && dx->m_idLastControl && dx->m_bEditLastControl) {
        ::SendMessage(dx->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal) {
    // Both bounds are allowed, and nothing is checked while filling.
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString msg;
    msg.Format(u"Please enter an integer between %d and %d.", minVal, maxVal);
    failWith(dx, msg.GetString());
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal) {
    // Written as a test for being inside the range, so a NaN, which fails both comparisons, is
    // refused.
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString msg;
    msg.Format(u"Please enter a number between %g and %g.", minVal, maxVal);
    failWith(dx, msg.GetString());
}

namespace {
// The text of item `index` of a combo box (CB_GETLBTEXT) or list box (LB_GETTEXT).
CString itemText(HWND h, UINT lenMsg, UINT textMsg, int index) {
    // A negative length means a bad index and gives an empty string; otherwise it sizes the
    // buffer, with one more for the terminator.
    auto n = static_cast<int>(::SendMessage(h, lenMsg, static_cast<WPARAM>(index), 0));
    if (n < 0) return CString();
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    ::SendMessage(h, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
    return CString(buf.data(), n);
}

// Reading takes the edit field's text if the combo box has one, otherwise the selected item's, or
// an empty string without a selection. Filling selects the first match from the top: without
// exact, "Ap" selects "Apple".
void exchangeListString(CDataExchange* dx, int id, CString& value, bool combo, bool exact) {
    HWND h = dx->PrepareCtrl(id);
    UINT getCur = combo ? CB_GETCURSEL : LB_GETCURSEL;
    if (dx->m_bSaveAndValidate) {
        if (combo && (::GetWindowLongPtr(h, GWL_STYLE) & 0x3) != CBS_DROPDOWNLIST) {
            value = textOf(h); // the edit field's text, whether or not it names an item
            return;
        }
        auto cur = static_cast<int>(::SendMessage(h, getCur, 0, 0));
        value = cur < 0 ? CString()
                        : itemText(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
                                   combo ? CB_GETLBTEXT : LB_GETTEXT, cur);
        return;
    }
    UINT find =
        combo ? (exact ? CB_FINDSTRINGEXACT : CB_FINDSTRING) : (exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING);
    // An empty text selects nothing (it would begin every item).
    auto found = value.IsEmpty()
                     ? -1
                     : static_cast<int>(::SendMessage(h, find, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(value.GetString())));
    ::SendMessage(h, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    // Must follow the selection message: selecting -1 empties the edit field, so text set earlier
    // would be lost.
    if (combo && found < 0) ::SetWindowText(h, value.GetString());
}
} // namespace

// -1 stands for no selection both ways. Filling with an index beyond the list leaves the selection
// as it was.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
    exchangeListString(dx, id, value, true, false);
}

void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
    exchangeListString(dx, id, value, true, true);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    HWND h = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
    else
        ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
    exchangeListString(dx, id, value, false, false);
}

void DDX_LBStringExact(CDataExchange* dx, int id, CString& value) {
    exchangeListString(dx, id, value, false, true);
}
