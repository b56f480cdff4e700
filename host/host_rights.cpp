/*
 * Answers a control's questions about user rights from a table read from text. load passes a file
 * to parse, which fills the table through set and setDefault; CheckRight looks the name up with
 * answerFor and reports the outcome to onQuestion. CHostObject is the way a control gets there:
 * its GetService hands out the rights object.
 */
#include "host/host_rights.h"

#include "platform/base/cstring.h"
#include "platform/base/text_convert.h"
#include "platform/com/com_bstr.h"

#include <fstream>
#include <sstream>

namespace vodid::host {

namespace {

std::u16string lowerCase(std::u16string text) {
    for (auto& c : text)
        c = toLowerChar(c);
    return text;
}

// Also removes the "\r" that lines of a CRLF file keep, as load opens the file in binary mode.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool parseAnswer(std::string word, RightAnswer& answer) {
    // The cast matters because tolower is undefined for negative values, which a UTF-8 byte in a
    // signed char would be.
    for (auto& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "granted" || word == "yes")
        answer = RightAnswer::Granted;
    else if (word == "refused" || word == "no")
        answer = RightAnswer::Refused;
    else if (word == "fail")
        answer = RightAnswer::Fail;
    else
        return false;
    return true;
}

} // namespace

bool CHostRights::load(const std::string& path, std::vector<int>* badLines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    // Entries are added to those already present, so loading a second file overrides or extends
    // the first.
    parse(text.str(), badLines);
    return true;
}

void CHostRights::parse(const std::string& text, std::vector<int>* badLines) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and comments are skipped, so badLines holds line numbers as
        // an editor shows them, starting at 1.
        ++number;
        const std::string l = trim(line);
        if (l.empty() || l[0] == '#') continue;
        const auto eq = l.find('=');
        RightAnswer answer{};
        const std::string name = eq == std::string::npos ? std::string() : trim(l.substr(0, eq));
        // A line without "=" has an empty name and stops here before eq is used. A comment after
        // the answer is not supported: "A = granted # x" gives the word "granted # x" and is a bad
        // line.
        if (name.empty() || !parseAnswer(trim(l.substr(eq + 1)), answer)) {
            if (badLines) badLines->push_back(number);
            continue;
        }
        if (name == "*")
            setDefault(answer);
        else
            set(fromUtf8(name), answer);
    }
}

void CHostRights::set(const std::u16string& right, RightAnswer answer) {
    rights_[lowerCase(right)] = answer;
}

RightAnswer CHostRights::answerFor(const std::u16string& right) const {
    auto it = rights_.find(lowerCase(right));
    return it == rights_.end() ? default_ : it->second;
}

HRESULT CHostRights::CheckRight(BSTR right, LONG argument, LONG* answer) {
    if (!answer) return E_POINTER;
    // A null BSTR is the empty name, which normally gets the default answer.
    const std::u16string name = right ? std::u16string(right, SysStringLen(right)) : std::u16string();
    HRESULT hr = S_OK;
    switch (answerFor(name)) {
    case RightAnswer::Granted:
        *answer = VARIANT_TRUE;
        break;
    // A refusal is a successful call with answer 0; only Fail makes the call itself return an
    // error, and it leaves *answer untouched.
    case RightAnswer::Refused:
        *answer = 0;
        break;
    case RightAnswer::Fail:
        hr = E_FAIL;
        break;
    }
    if (onQuestion) onQuestion(name, argument, hr, *answer);
    return hr;
}

HRESULT CHostObject::GetService(LONG number, IUnknown** service) {
    if (!service) return E_POINTER;
    *service = nullptr;
    // The two errors differ: E_INVALIDARG for a service number not known here, E_NOINTERFACE for
    // the rights service when the host has no rights object.
    if (number != ZQ_SERVICE_RIGHTS) return E_INVALIDARG;
    if (!rights_) return E_NOINTERFACE;
    *service = rights_.p;
    (*service)->AddRef();
    return S_OK;
}

} // namespace vodid::host
