#include "server/sql_condition.h"

using vodid::db::Dialect;

namespace dastrell {
namespace {

// Non-ASCII characters that some system may read as white space or as a control character: never
// part of an unquoted word, where they could split it into words the check did not see.
bool isUnicodeSeparator(char16_t c) {
    return (c >= 0x80 && c <= 0xA0) || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF ||
           (c >= 0xFF00 && c <= 0xFFEF) || c >= 0xFFF0;
}
bool isWordStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
           (c >= 0x80 && !isUnicodeSeparator(c));
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isWordChar(char16_t c) {
    return isWordStart(c) || isDigit(c);
}
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}
bool sameWord(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

enum class Tok {
    End,
    Error,
    Word,       // unquoted name or keyword
    QuotedName, // "x", [x], `x`
    Literal,    // number, string, date/time escape
    Op,         // comparison and arithmetic operators
    LParen,
    RParen,
    Comma,
    Dot,
};

struct Token {
    Tok kind = Tok::End;
    std::u16string_view text;
    bool spaceBefore = false;
};

class Lexer {
public:
    Lexer(std::u16string_view s, Dialect d) : s_(s), dialect_(d) {}

    Token next() {
        Token t;
        while (i_ < s_.size() && isSpace(s_[i_])) {
            ++i_;
            t.spaceBefore = true;
        }
        const size_t start = i_;
        t.kind = scan();
        t.text = s_.substr(start, i_ - start);
        return t;
    }

private:
    char16_t at(size_t k) const { return k < s_.size() ? s_[k] : char16_t(0); }

    Tok scan() {
        if (i_ >= s_.size()) return Tok::End;
        const char16_t c = s_[i_];
        if (c == u'\'') return quoted(u'\'', true) ? Tok::Literal : Tok::Error;
        if (c == u'"') return quoted(u'"', false) ? Tok::QuotedName : Tok::Error;
        if (c == u'[' && dialect_ == Dialect::SqlServer)
            return quoted(u']', false) ? Tok::QuotedName : Tok::Error;
        if (c == u'`' && dialect_ == Dialect::MySQL)
            return quoted(u'`', false) ? Tok::QuotedName : Tok::Error;
        if (c == u'{') return escape() ? Tok::Literal : Tok::Error;
        if (isDigit(c) || (c == u'.' && isDigit(at(i_ + 1)))) return number() ? Tok::Literal : Tok::Error;
        if (isWordStart(c)) {
            const size_t start = i_;
            while (i_ < s_.size() && isWordChar(s_[i_]))
                ++i_;
            // A word glued to a quote prefixes a string: only N'...' is a plain string everywhere; E'...',
            // X'...', q'...', _charset'...' and the like are read differently by each system.
            if (at(i_) == u'\'') {
                if (i_ - start != 1 || upper(s_[start]) != u'N') return Tok::Error;
                return quoted(u'\'', true) ? Tok::Literal : Tok::Error;
            }
            return Tok::Word;
        }
        ++i_;
        switch (c) {
        case u'(':
            return Tok::LParen;
        case u')':
            return Tok::RParen;
        case u',':
            return Tok::Comma;
        case u'.':
            return Tok::Dot;
        case u'=':
        case u'+':
        case u'*':
        case u'%':
            return Tok::Op;
        case u'-':
            return at(i_) == u'-' ? Tok::Error : Tok::Op; // "--" starts a comment
        case u'/':
            return at(i_) == u'*' ? Tok::Error : Tok::Op; // "/*" starts a comment
        case u'<':
            if (at(i_) == u'>' || at(i_) == u'=') ++i_;
            return Tok::Op;
        case u'>':
            if (at(i_) == u'=') ++i_;
            return Tok::Op;
        case u'!':
            if (at(i_) != u'=') return Tok::Error;
            ++i_;
            return Tok::Op;
        case u'|':
            if (at(i_) != u'|') return Tok::Error;
            ++i_;
            return Tok::Op;
        default:
            return Tok::Error;
        }
    }

    // A quoted part from its opening character at s_[i_] to close; a doubled
    // close is part of the text. Names may not be empty. A backslash is refused where some system
    // reads it as an escape that would end the part elsewhere than here: in every string, and in
    // MySQL's double-quoted texts.
    bool quoted(char16_t close, bool string) {
        const size_t start = ++i_;
        const bool noBackslash = string || (close == u'"' && dialect_ == Dialect::MySQL);
        while (i_ < s_.size()) {
            const char16_t c = s_[i_];
            if (c == 0 || (c == u'\\' && noBackslash)) return false;
            if (c == close) {
                if (at(i_ + 1) == close) {
                    i_ += 2;
                    continue;
                }
                const bool empty = i_ == start;
                ++i_;
                return string || !empty;
            }
            ++i_;
        }
        return false;
    }

    // digits [. digits] [e [+-] digits], or . digits; not glued to a word ("0x1F", "1e", "2abc").
    bool number() {
        while (isDigit(at(i_)))
            ++i_;
        if (at(i_) == u'.') {
            ++i_;
            while (isDigit(at(i_)))
                ++i_;
        }
        if (at(i_) == u'e' || at(i_) == u'E') {
            ++i_;
            if (at(i_) == u'+' || at(i_) == u'-') ++i_;
            if (!isDigit(at(i_))) return false;
            while (isDigit(at(i_)))
                ++i_;
        }
        return !isWordChar(at(i_)) && at(i_) != u'.';
    }

    // {d '...'}, {t '...'} or {ts '...'} with digits, "-", ":", "." and spaces only inside: the
    // driver turns it into a literal. Every other escape ({fn ...}, {call ...}, ...) is refused.
    bool escape() {
        ++i_;
        while (isSpace(at(i_)))
            ++i_;
        const size_t word = i_;
        while (isWordChar(at(i_)))
            ++i_;
        std::u16string_view kind = s_.substr(word, i_ - word);
        if (!sameWord(kind, u"d") && !sameWord(kind, u"t") && !sameWord(kind, u"ts")) return false;
        while (isSpace(at(i_)))
            ++i_;
        if (at(i_) != u'\'') return false;
        ++i_;
        for (;; ++i_) {
            const char16_t c = at(i_);
            if (c == u'\'') break;
            if (!isDigit(c) && c != u'-' && c != u':' && c != u'.' && c != u' ') return false;
        }
        ++i_;
        while (isSpace(at(i_)))
            ++i_;
        if (at(i_) != u'}') return false;
        ++i_;
        return true;
    }

    std::u16string_view s_;
    Dialect dialect_;
    size_t i_ = 0;
};

constexpr std::u16string_view kKeywords[] = {u"AND",    u"OR", u"NOT",  u"BETWEEN", u"IN",   u"LIKE",
                                             u"ESCAPE", u"IS", u"NULL", u"TRUE",    u"FALSE"};

bool isKeyword(std::u16string_view word) {
    for (std::u16string_view k : kKeywords)
        if (sameWord(word, k)) return true;
    return false;
}

bool isConditionFunction(std::u16string_view word) {
    for (std::u16string_view f : kConditionFunctions)
        if (sameWord(word, f)) return true;
    return false;
}

// Recursive descent over the condition grammar; every rule returns false at the first token that does
// not fit. Nesting is bounded, so that a hostile text cannot exhaust the stack.
class Parser {
public:
    Parser(std::u16string_view s, Dialect d) : lex_(s, d) { advance(); }

    bool condition() { return expr() && tok_.kind == Tok::End; }

private:
    static constexpr int kMaxDepth = 64;

    void advance() { tok_ = lex_.next(); }
    bool isWord(std::u16string_view keyword) const {
        return tok_.kind == Tok::Word && sameWord(tok_.text, keyword);
    }
    bool accept(std::u16string_view keyword) {
        if (!isWord(keyword)) return false;
        advance();
        return true;
    }
    bool acceptKind(Tok kind) {
        if (tok_.kind != kind) return false;
        advance();
        return true;
    }
    bool isOp(std::u16string_view op) const { return tok_.kind == Tok::Op && tok_.text == op; }

    struct Nest {
        explicit Nest(int& depth) : depth_(depth) { ++depth_; }
        ~Nest() { --depth_; }
        bool ok() const { return depth_ <= kMaxDepth; }
        int& depth_;
    };

    // expr := and (OR and)*
    bool expr() {
        Nest nest(depth_);
        if (!nest.ok() || !andExpr()) return false;
        while (accept(u"OR"))
            if (!andExpr()) return false;
        return true;
    }
    // and := not (AND not)*
    bool andExpr() {
        if (!notExpr()) return false;
        while (accept(u"AND"))
            if (!notExpr()) return false;
        return true;
    }
    // not := NOT not | predicate
    bool notExpr() {
        Nest nest(depth_);
        if (!nest.ok()) return false;
        if (accept(u"NOT")) return notExpr();
        return predicate();
    }
    // predicate := value [comparison value | [NOT] BETWEEN value AND value | [NOT] IN (literals)
    //              | [NOT] LIKE value [ESCAPE value] | IS [NOT] NULL]
    bool predicate() {
        if (!value()) return false;
        if (tok_.kind == Tok::Op && (isOp(u"=") || isOp(u"<>") || isOp(u"!=") || isOp(u"<") || isOp(u">") ||
                                     isOp(u"<=") || isOp(u">="))) {
            advance();
            return value();
        }
        if (accept(u"IS")) {
            accept(u"NOT");
            return accept(u"NULL");
        }
        const bool negated = accept(u"NOT");
        if (accept(u"BETWEEN")) return value() && accept(u"AND") && value();
        if (accept(u"IN")) return literalList();
        if (accept(u"LIKE")) return value() && (!accept(u"ESCAPE") || value());
        return !negated;
    }
    // value := term ((+ | - | ||) term)*
    bool value() {
        if (!term()) return false;
        while (isOp(u"+") || isOp(u"-") || isOp(u"||")) {
            advance();
            if (!term()) return false;
        }
        return true;
    }
    // term := factor ((* | / | %) factor)*
    bool term() {
        if (!factor()) return false;
        while (isOp(u"*") || isOp(u"/") || isOp(u"%")) {
            advance();
            if (!factor()) return false;
        }
        return true;
    }
    // factor := (+ | -) factor | primary
    bool factor() {
        Nest nest(depth_);
        if (!nest.ok()) return false;
        if (isOp(u"+") || isOp(u"-")) {
            advance();
            return factor();
        }
        return primary();
    }
    // primary := literal | NULL | TRUE | FALSE | name | function ( expr [, expr]* ) | ( expr )
    bool primary() {
        switch (tok_.kind) {
        case Tok::Literal:
            advance();
            return true;
        case Tok::LParen:
            advance();
            return expr() && acceptKind(Tok::RParen);
        case Tok::Word:
            if (accept(u"NULL") || accept(u"TRUE") || accept(u"FALSE")) return true;
            if (isKeyword(tok_.text)) return false;
            {
                const std::u16string_view word = tok_.text;
                advance();
                if (tok_.kind == Tok::LParen) return isConditionFunction(word) && arguments();
            }
            return qualifiedRest(1);
        case Tok::QuotedName:
            advance();
            return qualifiedRest(1);
        default:
            return false;
        }
    }
    // After the first part of a name: (. part){0,3}. A qualified or quoted name is never called.
    bool qualifiedRest(int parts) {
        while (acceptKind(Tok::Dot)) {
            if (++parts > 4) return false;
            if (tok_.kind == Tok::Word && !isKeyword(tok_.text))
                advance();
            else if (!acceptKind(Tok::QuotedName))
                return false;
        }
        return tok_.kind != Tok::LParen;
    }
    bool arguments() {
        advance(); // (
        if (!expr()) return false;
        while (acceptKind(Tok::Comma))
            if (!expr()) return false;
        return acceptKind(Tok::RParen);
    }
    // ( literal [, literal]* ) where a literal is a number (signed), a string, NULL, TRUE or FALSE.
    bool literalList() {
        if (!acceptKind(Tok::LParen)) return false;
        do {
            if (isOp(u"+") || isOp(u"-")) {
                advance();
                if (tok_.kind != Tok::Literal || !(isDigit(tok_.text[0]) || tok_.text[0] == u'.'))
                    return false;
                advance();
            } else if (!acceptKind(Tok::Literal) && !accept(u"NULL") && !accept(u"TRUE") &&
                       !accept(u"FALSE")) {
                return false;
            }
        } while (acceptKind(Tok::Comma));
        return acceptKind(Tok::RParen);
    }

    Lexer lex_;
    Token tok_;
    int depth_ = 0;
};

} // namespace

bool isSqlIdentifier(std::u16string_view text, Dialect dialect) {
    Lexer lex(text, dialect);
    for (int parts = 1;; ++parts) {
        Token t = lex.next();
        if (t.spaceBefore || parts > 4) return false;
        if (t.kind != Tok::Word && t.kind != Tok::QuotedName) return false;
        t = lex.next();
        if (t.spaceBefore) return false;
        if (t.kind == Tok::End) return true;
        if (t.kind != Tok::Dot) return false;
    }
}

bool isSqlCondition(std::u16string_view text, Dialect dialect) {
    return Parser(text, dialect).condition();
}

} // namespace dastrell
