// The SysDateTimePick32 class over QDateTimeEdit. The edit holds its value as a QDateTime in UTC, which
// here only means "no zone": the value is the wall time the user reads, converted by nobody, so a local
// time that a daylight-saving change skips or repeats is held as typed.
#include "platform/ui/date_time_ctrl.h"

#include "platform/locale/locale_info.h"
#include "platform/ui/window_record.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QSignalBlocker>

namespace vodid::ui {

namespace {

QDateTimeEdit* pickerOf(HWND h) {
    return isLive(h) ? qobject_cast<QDateTimeEdit*>(h->widget.data()) : nullptr;
}

QDateTime fromSystemTime(const SYSTEMTIME& st) {
    const QDate d(st.wYear, st.wMonth, st.wDay);
    const QTime t(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t, Qt::UTC);
}

SYSTEMTIME toSystemTime(const QDateTime& dt) {
    SYSTEMTIME st{};
    const QDate d = dt.date();
    const QTime t = dt.time();
    st.wYear = static_cast<WORD>(d.year());
    st.wMonth = static_cast<WORD>(d.month());
    st.wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7);
    st.wDay = static_cast<WORD>(d.day());
    st.wHour = static_cast<WORD>(t.hour());
    st.wMinute = static_cast<WORD>(t.minute());
    st.wSecond = static_cast<WORD>(t.second());
    st.wMilliseconds = static_cast<WORD>(t.msec());
    return st;
}

// A picture in the locale letters as a Qt display format: the letters mostly agree; a one-letter year
// shows two digits, the time marker is AP, the era is left out.
QString qtFormat(const CString& picture) {
    const QString in = toQString(picture);
    QString out;
    for (qsizetype i = 0; i < in.size();) {
        const QChar c = in[i];
        if (c == u'\'') {
            const qsizetype end = in.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? in.size() : end + 1;
            out += in.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype n = 1;
        while (i + n < in.size() && in[i + n] == c)
            ++n;
        const QString run(n, c);
        switch (c.unicode()) {
        case u'y':
            out += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
            break;
        case u't':
            out += QStringLiteral("AP");
            break;
        case u'g':
            break;
        case u'd':
        case u'M':
        case u'h':
        case u'H':
        case u'm':
        case u's':
            out += run;
            break;
        default:
            // Separators and any other character are shown as they are.
            for (QChar ch : run)
                out += ch.isLetter() ? QStringLiteral("'%1'").arg(ch) : QString(ch);
            break;
        }
        i += n;
    }
    return out;
}

CString localePicture(LCTYPE type) {
    char16_t buffer[128] = {};
    const int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 128);
    return n > 1 ? CString(buffer, n - 1) : CString();
}

// The style's locale format.
QString styleFormat(DWORD style) {
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return qtFormat(localePicture(LOCALE_STIMEFORMAT));
    if ((style & DTS_SHORTDATECENTURYFORMAT) == DTS_SHORTDATECENTURYFORMAT) {
        CString p = localePicture(LOCALE_SSHORTDATE);
        if (p.Find(u"yyyy") < 0) p.Replace(u"yy", u"yyyy");
        return qtFormat(p);
    }
    if (style & DTS_LONGDATEFORMAT) return qtFormat(localePicture(LOCALE_SLONGDATE));
    return qtFormat(localePicture(LOCALE_SSHORTDATE));
}

void notifyChange(HWND h, const QDateTime& value) {
    if (!isLive(h) || !isLive(h->parent)) return;
    NMDATETIMECHANGE nm{};
    nm.nmhdr = NMHDR{h, h->id, DTN_DATETIMECHANGE};
    nm.dwFlags = GDT_VALID;
    nm.st = toSystemTime(value);
    ::SendMessage(h->parent, WM_NOTIFY, h->id, reinterpret_cast<LPARAM>(&nm));
}

QWidget* createPicker(HWND h, const CREATESTRUCT& cs, QWidget* parent) {
    auto* e = new QDateTimeEdit(parent);
    const auto style = static_cast<DWORD>(cs.style);
    e->setTimeSpec(Qt::UTC);
    // The full range of SYSTEMTIME until a range is set.
    e->setDateTimeRange(QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC),
                        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    e->setDisplayFormat(styleFormat(style));
    const bool timeOnly = (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
    e->setCalendarPopup(!timeOnly && !(style & DTS_UPDOWN));
    if (style & DTS_RIGHTALIGN) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A new picker shows the current local time, as the platform's does.
    {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        e->setDateTime(fromSystemTime(now));
    }
    // Messages set the value with the signals blocked: what arrives here is the user's.
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [h](const QDateTime& v) { notifyChange(h, v); });
    e->setFixedHeight(std::max(e->sizeHint().height(), cs.cy));
    return e;
}

LRESULT pickerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    QDateTimeEdit* e = pickerOf(h);
    if (!e) return ::DefWindowProc(h, msg, wParam, lParam);
    QSignalBlocker quiet(e);
    switch (msg) {
    case DTM_GETSYSTEMTIME: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out) return static_cast<LRESULT>(GDT_ERROR);
        *out = toSystemTime(e->dateTime());
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
        if (wParam == GDT_NONE) return FALSE; // no "none" state without DTS_SHOWNONE
        auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!in) return FALSE;
        const QDateTime v = fromSystemTime(*in);
        if (!v.isValid() || v < e->minimumDateTime() || v > e->maximumDateTime()) return FALSE;
        e->setDateTime(v);
        return TRUE;
    }
    case DTM_GETRANGE: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out) return 0;
        DWORD flags = 0;
        if (e->property("dtMin").toBool()) {
            out[0] = toSystemTime(e->minimumDateTime());
            flags |= GDTR_MIN;
        }
        if (e->property("dtMax").toBool()) {
            out[1] = toSystemTime(e->maximumDateTime());
            flags |= GDTR_MAX;
        }
        return flags;
    }
    case DTM_SETRANGE: {
        auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        QDateTime lo(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
        QDateTime hi(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
        if ((wParam & GDTR_MIN) && in) {
            lo = fromSystemTime(in[0]);
            if (!lo.isValid()) return FALSE;
        }
        if ((wParam & GDTR_MAX) && in) {
            hi = fromSystemTime(in[1]);
            if (!hi.isValid()) return FALSE;
        }
        if (lo > hi) return FALSE;
        e->setProperty("dtMin", (wParam & GDTR_MIN) && in);
        e->setProperty("dtMax", (wParam & GDTR_MAX) && in);
        e->setDateTimeRange(lo, hi);
        return TRUE;
    }
    case DTM_SETFORMATW: {
        auto* picture = reinterpret_cast<LPCTSTR>(lParam);
        e->setDisplayFormat(picture ? qtFormat(CString(picture)) : styleFormat(h->style));
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return ::DefWindowProc(h, msg, wParam, lParam);
    }
}

} // namespace

WindowClass dateTimePickerClass() {
    return WindowClass{DATETIMEPICK_CLASS, createPicker, pickerProc, 0, true};
}

} // namespace vodid::ui

IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(DATETIMEPICK_CLASS, nullptr, style, rect, parent, id);
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME time) const {
    return static_cast<DWORD>(::SendMessage(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
}

BOOL CDateTimeCtrl::GetTime(COleDateTime& time) const {
    SYSTEMTIME st{};
    if (GetTime(&st) != GDT_VALID) {
        time.SetStatus(COleDateTime::null);
        return FALSE;
    }
    time = COleDateTime(st);
    return time.GetStatus() == COleDateTime::valid;
}

BOOL CDateTimeCtrl::SetTime(LPSYSTEMTIME time) {
    return ::SendMessage(m_hWnd, DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE,
                         reinterpret_cast<LPARAM>(time))
               ? TRUE
               : FALSE;
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& time) {
    SYSTEMTIME st{};
    if (time.GetStatus() != COleDateTime::valid || !time.GetAsSystemTime(st)) return FALSE;
    return SetTime(&st);
}

DWORD CDateTimeCtrl::GetRange(COleDateTime* minTime, COleDateTime* maxTime) const {
    SYSTEMTIME range[2] = {};
    const auto flags =
        static_cast<DWORD>(::SendMessage(m_hWnd, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
    if (minTime && (flags & GDTR_MIN)) *minTime = COleDateTime(range[0]);
    if (maxTime && (flags & GDTR_MAX)) *maxTime = COleDateTime(range[1]);
    return flags;
}

BOOL CDateTimeCtrl::SetRange(const COleDateTime* minTime, const COleDateTime* maxTime) {
    SYSTEMTIME range[2] = {};
    WPARAM flags = 0;
    if (minTime && minTime->GetStatus() == COleDateTime::valid && minTime->GetAsSystemTime(range[0]))
        flags |= GDTR_MIN;
    if (maxTime && maxTime->GetStatus() == COleDateTime::valid && maxTime->GetAsSystemTime(range[1]))
        flags |= GDTR_MAX;
    return ::SendMessage(m_hWnd, DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)) ? TRUE : FALSE;
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR format) {
    return ::SendMessage(m_hWnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format)) ? TRUE : FALSE;
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value) {
    HWND h = dx->PrepareCtrl(id);
    SYSTEMTIME st{};
    if (dx->m_bSaveAndValidate) {
        if (::SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID)
            value = COleDateTime(st);
        else
            value.SetStatus(COleDateTime::null);
    } else if (value.GetStatus() == COleDateTime::valid && value.GetAsSystemTime(st)) {
        ::SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
}
