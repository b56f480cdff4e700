/*
 * Splits text by searching in turn for the next non-delimiter and the next delimiter. The
 * constructor splits at once; after a setter the old tokens stay until retokenize.
 */
#include "engine/core/tokenizer.h"

CQCTokenizer::CQCTokenizer(const CString& text, const CString& delimiters)
    : m_text(text), m_delimiters(delimiters) {
    tokenize();
}

void CQCTokenizer::retokenize() {
    // tokenize only appends, so the old tokens must go first.
    m_tokens.clear();
    tokenize();
}

CString CQCTokenizer::getToken(short index) const {
    if (index < 0 || index >= getCount()) return CString();
    return m_tokens[size_t(index)];
}

void CQCTokenizer::tokenize() {
    const std::u16string& text = m_text.str();
    const std::u16string& delimiters = m_delimiters.str();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t begin = text.find_first_not_of(delimiters, pos);
        // Only delimiters are left, so no empty token is added.
        if (begin == std::u16string::npos) break;
        size_t end = text.find_first_of(delimiters, begin);
        if (end == std::u16string::npos) end = text.size();
        m_tokens.emplace_back(text.substr(begin, end - begin));
        pos = end;
    }
}
