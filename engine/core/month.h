// A month of the year (1 = January .. 12 = December) with its names and futures letter.
#pragma once

class CQCMonth {
public:
    CQCMonth() = default;
    // A number outside 1..12 gives January.
    explicit CQCMonth(int number) : m_month(number >= 1 && number <= 12 ? number : 1) {}

    int getNumber() const { return m_month; }
    // Unchecked: callers keep the number in 1..12.
    void setNumber(int number) { m_month = number; }

    const char* getName() const { return nameOf(m_month); }
    const char* getAbbreviation() const { return abbreviationOf(m_month); }
    char getFuturesLetter() const { return futuresLetterOf(m_month); }

    // Table lookups by number; a number outside 1..12 gives "" (0 days, letter '\0').
    static const char* nameOf(int month);
    static const char* abbreviationOf(int month);
    static char futuresLetterOf(int month);
    // The month's length in a common year.
    static int daysOf(int month);

    // Month arithmetic wraps within the year: December + 1 is January, January - 1 is December.
    CQCMonth operator+(int n) const;
    CQCMonth operator-(int n) const;
    CQCMonth& operator+=(int n);
    CQCMonth& operator-=(int n);
    CQCMonth& operator++() { return *this += 1; }
    CQCMonth& operator--() { return *this -= 1; }
    CQCMonth operator++(int);
    CQCMonth operator--(int);

    // Months forward from this month to other, in 0..11.
    int monthsUntil(const CQCMonth& other) const;

    bool operator==(const CQCMonth& other) const { return m_month == other.m_month; }
    bool operator==(int number) const { return m_month == number; }

    // A 3-character text is compared with the abbreviations ignoring case, any other text with the
    // full names ignoring case; the first match's number, 1 when nothing matches.
    static int parse(const char* text);

private:
    int m_month = 1;
};
