// The display host's rights object and host object, as a control meets them through IZQControl.
//
// Rights file (UTF-8, one right a line; blank lines and lines starting with "#" are ignored):
//
//   TC_PRINT = granted          the right is granted: the answer is VARIANT_TRUE (-1)
//   TC_RUNCONF = refused        the right is refused: the answer is 0
//   TC_ONOFF = fail             the call itself fails (E_FAIL), as a broken host would answer
//   * = granted                 every right the file does not name (without this line: refused)
//
// Right names compare without regard to case; "yes"/"no" may stand for granted/refused. A line that
// does not parse is skipped (and reported by load). A later line for the same right replaces an
// earlier one.
#pragma once

#include "host/qmtbase/host_interfaces.h"
#include "platform/com/simple_unknown.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vodid::host {

enum class RightAnswer { Granted, Refused, Fail };

class CHostRights final : public com::SimpleUnknown<IZQRights> {
public:
    CHostRights() = default;

    // Reads a rights file; false when it cannot be read. badLines gets the numbers of skipped lines.
    bool load(const std::string& path, std::vector<int>* badLines = nullptr);
    // Reads rights text (the file's format).
    void parse(const std::string& text, std::vector<int>* badLines = nullptr);
    void set(const std::u16string& right, RightAnswer answer);
    void setDefault(RightAnswer answer) { default_ = answer; }
    RightAnswer answerFor(const std::u16string& right) const;

    // Told of every question and its answer (the host's log).
    std::function<void(const std::u16string& right, LONG argument, HRESULT hr, LONG answer)> onQuestion;

    STDMETHOD(CheckRight)(BSTR right, LONG argument, LONG* answer) override;

private:
    std::map<std::u16string, RightAnswer> rights_; // by lower-case name
    RightAnswer default_ = RightAnswer::Refused;
};

// The host object handed to the control. Service ZQ_SERVICE_RIGHTS is the rights object, when the
// host has one; without it the control is told there is none and grants everything itself.
class CHostObject final : public com::SimpleUnknown<IZQHostObject> {
public:
    explicit CHostObject(IZQRights* rights) : rights_(rights) {}

    STDMETHOD(GetService)(LONG number, IUnknown** service) override;

private:
    CComPtr<IZQRights> rights_;
};

} // namespace vodid::host
