/*
 * Turns a date-time into label text in fourteen fixed ways, each a small object reached by its id
 * through lookup. The numeric formats split the date-time into plain integers with fieldsOf and
 * print them through formatted; the locale formats convert it to a SYSTEMTIME and let Windows
 * write the parts. The objects carry no changing state, so one instance of each serves every
 * caller. An id is given twice, in a constructor and as a position in lookup's table, and both
 * must agree.
 */
#include "engine/graph/date_format_impl.h"

#include "platform/locale/locale_format.h"

namespace {

// The return in fieldsOf fills this by position, so the order here and the order there must change
// together.
struct Fields {
    int year, month, day, hour, minute, second, millisecond;
};

// getCalendar hands its results back through the three arguments, in the order month, day, year,
// which differs from the order of Fields.
Fields fieldsOf(const CQCDateTime& t) {
    CQCMonth month;
    int day, year;
    t.getDate().getCalendar(month, day, year);
    const CQCTimeOfDay& time = t.getTimeOfDay();
    return {year,
            month.getNumber(),
            day,
            time.getHour(),
            time.getMinute(),
            time.getSecond(),
            time.getMillisecond()};
}

// The arguments must match the picture in number, order and type; the callers pass only int
// fields, which suit the %d conversions.
template <class... Args> CString formatted(const char16_t* picture, const Args&... args) {
    CString text;
    text.Format(picture, args...);
    return text;
}

// The thread locale's short date of the date-time, and its time (with seconds, no milliseconds).
// A date that the locale cannot write (the numbered 29 February 1900) gives an empty text.
CString localeDate(const SYSTEMTIME& st) {
    char16_t buffer[100] = {};
    // The size counts characters, including the terminating zero. A result of 0 means failure, and
    // the buffer is then cut to an empty string.
    if (GetDateFormatW(GetThreadLocale(), DATE_SHORTDATE, &st, nullptr, buffer, 100) <= 0) buffer[0] = u'\0';
    return CString(buffer);
}

CString localeTime(const SYSTEMTIME& st) {
    char16_t buffer[100] = {};
    // With flags 0 and no picture, the locale's own time pattern applies, including its choice of
    // 12 or 24 hours.
    if (GetTimeFormatW(GetThreadLocale(), 0, &st, nullptr, buffer, 100) <= 0) buffer[0] = u'\0';
    return CString(buffer);
}

SYSTEMTIME systemTimeOf(const CQCDateTime& t) {
    SYSTEMTIME st{};
    t.toSystemTime(&st);
    return st;
}

} // namespace

CQCMM_DD_YYYYType::CQCMM_DD_YYYYType() : CQCFixedDateFormatImpl(0, u"MM/DD/YYYY", u"MM/DD/YYYY", 1) {}
// Numbers are padded with zeros: 5 March 2024 gives "03/05/2024".
CString CQCMM_DD_YYYYType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d/%02d/%04d", f.month, f.day, f.year);
}

CQCHH_MI_SSType::CQCHH_MI_SSType() : CQCFixedDateFormatImpl(1, u"HH:MI:SS", u"HH:MI:SS", 1) {}
CString CQCHH_MI_SSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d:%02d:%02d", f.hour, f.minute, f.second);
}

CQCHH_MI_SS_MSSType::CQCHH_MI_SS_MSSType() : CQCFixedDateFormatImpl(2, u"HH:MI:SS:MSS", u"HH:MI:SS:MSS", 1) {}
// Milliseconds take three digits, so 14:07:09 and 45 ms gives "14:07:09:045"; padded to two, 45 ms
// would read like 450.
CString CQCHH_MI_SS_MSSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d:%02d:%02d:%03d", f.hour, f.minute, f.second, f.millisecond);
}

CQCHH_MIType::CQCHH_MIType() : CQCFixedDateFormatImpl(3, u"HH:MI", u"HH:MI", 1) {}
CString CQCHH_MIType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d:%02d", f.hour, f.minute);
}

CQCMI_SS_MSSType::CQCMI_SS_MSSType() : CQCFixedDateFormatImpl(4, u"MI:SS:MSS", u"MI:SS:MSS", 1) {}
// The hour is dropped, not added to the minutes: 14:07:09 and 45 ms gives "07:09:045", the same
// text as at 15:07.
CString CQCMI_SS_MSSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d:%02d:%03d", f.minute, f.second, f.millisecond);
}

CQCMI_SSType::CQCMI_SSType() : CQCFixedDateFormatImpl(5, u"MI:SS", u"MI:SS", 1) {}
CString CQCMI_SSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d:%02d", f.minute, f.second);
}

CQCSS_MSSType::CQCSS_MSSType() : CQCFixedDateFormatImpl(6, u"SS:MSS", u"SS:MSS", 1) {}
// Repeats every minute, since only seconds and milliseconds are printed: 9 s and 45 ms gives
// "09:045".
CString CQCSS_MSSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d:%03d", f.second, f.millisecond);
}

CQCMM_DD_YY_NEWLINE_HH_MI_SSType::CQCMM_DD_YY_NEWLINE_HH_MI_SSType()
    : CQCFixedDateFormatImpl(7, u"MM/DD/YY HH:MI:SS", u"MM/DD/YY\nHH:MI:SS", 2) {}
// The line feed in the picture makes the two lines that the constructor announces as line count 2;
// change both together, and the mask with them.
CString CQCMM_DD_YY_NEWLINE_HH_MI_SSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    // The remainder keeps the last two digits of the year: 2024 gives 24, and 2005 gives 5,
    // printed as "05".
    return formatted(u"%02d/%02d/%02d\n%02d:%02d:%02d", f.month, f.day, f.year % 100, f.hour, f.minute,
                     f.second);
}

CQCQCMM_DD_YYYY_HH_MI_SSType::CQCQCMM_DD_YYYY_HH_MI_SSType()
    : CQCFixedDateFormatImpl(8, u"MM/DD/YYYY HH:MI:SS", u"MM/DD/YYYY HH:MI:SS", 1) {}
CString CQCQCMM_DD_YYYY_HH_MI_SSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d/%02d/%04d %02d:%02d:%02d", f.month, f.day, f.year, f.hour, f.minute, f.second);
}

CQCDD_MM_YYYYType::CQCDD_MM_YYYYType() : CQCFixedDateFormatImpl(9, u"DD/MM/YYYY", u"DD/MM/YYYY", 1) {}
// Day first: 5 March 2024 gives "05/03/2024", which id 0 would print for 3 May.
CString CQCDD_MM_YYYYType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d/%02d/%04d", f.day, f.month, f.year);
}

CQCDD_MM_YY_NEWLINE_HH_MI_SSType::CQCDD_MM_YY_NEWLINE_HH_MI_SSType()
    : CQCFixedDateFormatImpl(10, u"DD/MM/YY HH:MI:SS", u"DD/MM/YY\nHH:MI:SS", 2) {}
// As id 7 with day and month exchanged: 5 March 2024, 14:07:09 gives "05/03/24" above "14:07:09".
CString CQCDD_MM_YY_NEWLINE_HH_MI_SSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d/%02d/%02d\n%02d:%02d:%02d", f.day, f.month, f.year % 100, f.hour, f.minute,
                     f.second);
}

CQCQCDD_MM_YYYY_HH_MI_SSType::CQCQCDD_MM_YYYY_HH_MI_SSType()
    : CQCFixedDateFormatImpl(11, u"DD/MM/YYYY HH:MI:SS", u"DD/MM/YYYY HH:MI:SS", 1) {}
CString CQCQCDD_MM_YYYY_HH_MI_SSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    return formatted(u"%02d/%02d/%04d %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute, f.second);
}

CQCLOCALDATE_NEWLINE_LOCALTIMEType::CQCLOCALDATE_NEWLINE_LOCALTIMEType()
    : CQCFixedDateFormatImpl(12, u"localdate HH:MI:SS", u"MM/DD/YYYY\nHH:MI:SS PM", 2) {}
// The line feed is added even when the locale yields no date, so the text keeps its two lines and
// the time stays on the second.
CString CQCLOCALDATE_NEWLINE_LOCALTIMEType::format(const CQCDateTime& t) const {
    SYSTEMTIME st = systemTimeOf(t);
    CString text = localeDate(st);
    text += u"\n";
    text += localeTime(st);
    return text;
}

CQCLOCALDATE_HH_MI_SS_MSSType::CQCLOCALDATE_HH_MI_SS_MSSType()
    : CQCFixedDateFormatImpl(13, u"localdate localtime.mss", u"MM/DD/YYYY\nHH:MI:SS.MSS PM", 1) {}
// The time is printed from the fields on a 24-hour clock, because localeTime gives no
// milliseconds; only the date follows the locale. Without a date the text starts with the space
// before the time.
CString CQCLOCALDATE_HH_MI_SS_MSSType::format(const CQCDateTime& t) const {
    Fields f = fieldsOf(t);
    CString text = localeDate(systemTimeOf(t));
    text.AppendFormat(u" %02d:%02d:%02d.%03d", f.hour, f.minute, f.second, f.millisecond);
    return text;
}

const CQCDateFormatImpl* CQCDateFormatImpl::lookup(int id) {
    // Made on first use and kept until the program ends; never freed by their users.
    static const CQCMM_DD_YYYYType f0;
    static const CQCHH_MI_SSType f1;
    static const CQCHH_MI_SS_MSSType f2;
    static const CQCHH_MIType f3;
    static const CQCMI_SS_MSSType f4;
    static const CQCMI_SSType f5;
    static const CQCSS_MSSType f6;
    static const CQCMM_DD_YY_NEWLINE_HH_MI_SSType f7;
    static const CQCQCMM_DD_YYYY_HH_MI_SSType f8;
    static const CQCDD_MM_YYYYType f9;
    static const CQCDD_MM_YY_NEWLINE_HH_MI_SSType f10;
    static const CQCQCDD_MM_YYYY_HH_MI_SSType f11;
    static const CQCLOCALDATE_NEWLINE_LOCALTIMEType f12;
    static const CQCLOCALDATE_HH_MI_SS_MSSType f13;
    // The position is the id, so entry n must be the object built with id n. Otherwise an id saved
    // from getId would come back as a different format.
    static const CQCDateFormatImpl* const all[14] = {&f0, &f1, &f2, &f3,  &f4,  &f5,  &f6,
                                                     &f7, &f8, &f9, &f10, &f11, &f12, &f13};
    // Both bounds are tested because ids also arrive from persisted text, where negative or large
    // numbers can occur.
    return id >= 0 && id < 14 ? all[id] : nullptr;
}
