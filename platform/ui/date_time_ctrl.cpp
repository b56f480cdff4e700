// The SysDateTimePick32 class over QDateTimeEdit. The edit holds its value as a QDateTime in UTC, which
// here only means "no zone": the value is the wall time the user reads, converted by nobody, so a local
// time that a daylight-saving change skips or repeats is held as typed.
#include "platform/ui/date_time_ctrl.h"

#include "platform/locale/locale_info.h"
#include "platform/ui/window_record.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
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

// A picker without date fields (DTS_TIMEFORMAT) keeps its date beside the edit, which fixes the date of
// such a format; the range is checked here for every picker, the edit's own only bounds the fields.
bool timeOnly(HWND h) {
    return (h->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
}

const QDateTime kEarliest(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime kLatest(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);

QDateTime valueOf(HWND h, QDateTimeEdit* e) {
    if (!timeOnly(h)) return e->dateTime();
    return QDateTime(e->property("vodidDate").toDate(), e->time(), Qt::UTC);
}

void setValue(HWND h, QDateTimeEdit* e, const QDateTime& v) {
    if (timeOnly(h)) {
        e->setProperty("vodidDate", v.date());
        e->setTime(v.time());
    } else {
        e->setDateTime(v);
    }
}

QDateTime rangeEnd(QDateTimeEdit* e, const char* name, const QDateTime& none) {
    const QVariant v = e->property(name);
    return v.isValid() ? v.toDateTime() : none;
}

// Keys move between whole fields, and a field reached by key, click or focus is selected, so that typed
// digits replace it: Left and Right go to the field before and after, Home and End to the first and last.
class FieldKeys : public QObject {
public:
    explicit FieldKeys(QDateTimeEdit* e) : QObject(e), m_edit(e) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int last = m_edit->sectionCount() - 1;
            int to = -1;
            if (key == Qt::Key_Left) to = std::max(0, m_field - 1);
            if (key == Qt::Key_Right) to = std::min(last, m_field + 1);
            if (key == Qt::Key_Home) to = 0;
            if (key == Qt::Key_End) to = last;
            if (to < 0) return false;
            select(to);
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::MouseButtonRelease:
            // After the edit placed its cursor: the field under it.
            QMetaObject::invokeMethod(
                m_edit, [this] { select(std::max(0, m_edit->currentSectionIndex())); }, Qt::QueuedConnection);
            return false;
        default:
            return false;
        }
    }

private:
    // Selects the field with the cursor at its start, where the edit looks for the field it steps.
    void select(int field) {
        m_field = field;
        m_edit->setCurrentSectionIndex(field);
        m_edit->setSelectedSection(m_edit->sectionAt(field));
        if (auto* line = m_edit->findChild<QLineEdit*>(); line && line->hasSelectedText()) {
            const auto start = line->selectionStart();
            const auto n = static_cast<int>(line->selectedText().size());
            line->setSelection(start + n, -n);
        }
    }

    QDateTimeEdit* m_edit;
    int m_field = 0;
};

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
    e->setDateTimeRange(kEarliest, kLatest);
    e->setDisplayFormat(styleFormat(style));
    const bool onlyTime = (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
    e->setCalendarPopup(!onlyTime && !(style & DTS_UPDOWN));
    if (style & DTS_RIGHTALIGN) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A new picker shows the current local time, as the platform's does.
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const QDateTime start = fromSystemTime(now);
    if (onlyTime) {
        e->setProperty("vodidDate", start.date());
        e->setTime(start.time());
    } else {
        e->setDateTime(start);
    }
    // Messages set the value with the signals blocked: what arrives here is the user's. A step past
    // the range is taken back.
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [h, e] {
        const QDateTime v = valueOf(h, e);
        const QDateTime lo = rangeEnd(e, "vodidMin", kEarliest), hi = rangeEnd(e, "vodidMax", kLatest);
        if (v < lo || v > hi) {
            QSignalBlocker quiet(e);
            setValue(h, e, v < lo ? lo : hi);
        }
        notifyChange(h, valueOf(h, e));
    });
    e->installEventFilter(new FieldKeys(e));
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
        *out = toSystemTime(valueOf(h, e));
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
        if (wParam == GDT_NONE) return FALSE; // no "none" state without DTS_SHOWNONE
        auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!in) return FALSE;
        const QDateTime v = fromSystemTime(*in);
        if (!v.isValid() || v < rangeEnd(e, "vodidMin", kEarliest) || v > rangeEnd(e, "vodidMax", kLatest))
            return FALSE;
        setValue(h, e, v);
        return TRUE;
    }
    case DTM_GETRANGE: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out) return 0;
        DWORD flags = 0;
        if (e->property("vodidMin").isValid()) {
            out[0] = toSystemTime(e->property("vodidMin").toDateTime());
            flags |= GDTR_MIN;
        }
        if (e->property("vodidMax").isValid()) {
            out[1] = toSystemTime(e->property("vodidMax").toDateTime());
            flags |= GDTR_MAX;
        }
        return flags;
    }
    case DTM_SETRANGE: {
        auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        const bool hasMin = (wParam & GDTR_MIN) && in, hasMax = (wParam & GDTR_MAX) && in;
        const QDateTime lo = hasMin ? fromSystemTime(in[0]) : kEarliest;
        const QDateTime hi = hasMax ? fromSystemTime(in[1]) : kLatest;
        if (!lo.isValid() || !hi.isValid() || lo > hi) return FALSE;
        e->setProperty("vodidMin", hasMin ? QVariant(lo) : QVariant());
        e->setProperty("vodidMax", hasMax ? QVariant(hi) : QVariant());
        // The fields of a date picker cannot leave the range; a time picker's value is held to it.
        if (!timeOnly(h)) e->setDateTimeRange(lo, hi);
        const QDateTime v = valueOf(h, e);
        if (v < lo || v > hi) setValue(h, e, v < lo ? lo : hi);
        return TRUE;
    }
    case DTM_SETFORMATW: {
        auto* picture = reinterpret_cast<LPCTSTR>(lParam);
        const QDateTime v = valueOf(h, e);
        e->setDisplayFormat(picture ? qtFormat(CString(picture)) : styleFormat(h->style));
        setValue(h, e, v);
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
