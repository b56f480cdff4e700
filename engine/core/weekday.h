// A day of the week: 0 = Monday .. 6 = Sunday.
#pragma once

class CQCWeekday {
public:
    CQCWeekday() = default;
    explicit CQCWeekday(int number) : m_weekday(number >= 0 && number <= 6 ? number : 6) {}

    int getNumber() const { return m_weekday; }
    // Unchecked: callers keep the number in 0..6.
    void setNumber(int number) { m_weekday = number; }

    const char* getName() const { return nameOf(m_weekday); }
    const char* getAbbreviation() const { return abbreviationOf(m_weekday); }
    // Table lookups by number; a number outside 0..6 gives "".
    static const char* nameOf(int weekday);
    static const char* abbreviationOf(int weekday);

    // Weekday arithmetic wraps: Sunday + 1 is Monday, Monday - 1 is Sunday.
    CQCWeekday operator+(int n) const;
    CQCWeekday operator-(int n) const;
    CQCWeekday& operator+=(int n);
    CQCWeekday& operator-=(int n);
    CQCWeekday& operator++() { return *this += 1; }
    CQCWeekday& operator--() { return *this -= 1; }
    CQCWeekday operator++(int);
    CQCWeekday operator--(int);

    // Days back from this weekday to other, in 0..6.
    int daysSince(const CQCWeekday& other) const;

    bool operator==(const CQCWeekday& other) const { return m_weekday == other.m_weekday; }

    // A 3-character text is compared with the abbreviations, any other text with the full names, both
    // exactly and case-sensitively; the first match's number, 6 (Sunday) when nothing matches.
    static int parse(const char* text);

private:
    int m_weekday = 6;
};
