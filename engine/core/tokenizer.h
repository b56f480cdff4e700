// Splits a text at every character of a delimiter set; runs of delimiters count as one and no
// empty tokens are made.
#pragma once

#include "platform/base/cstring.h"

#include <vector>

class CQCTokenizer {
public:
    CQCTokenizer() = default;
    CQCTokenizer(const CString& text, const CString& delimiters);
    virtual ~CQCTokenizer() = default;

    // Replace the stored text or delimiters without splitting; retokenize splits again.
    void setText(const CString& text) { m_text = text; }
    void setDelimiters(const CString& delimiters) { m_delimiters = delimiters; }
    void retokenize();

    int getCount() const { return static_cast<int>(m_tokens.size()); }
    // The index must lie below getCount; outside that range the answer is empty text.
    CString getToken(short index) const;

private:
    void tokenize();

    CString m_text;
    CString m_delimiters;
    std::vector<CString> m_tokens;
};
