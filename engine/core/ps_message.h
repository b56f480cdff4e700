// Messages handed from a publisher to its subscribers.
#pragma once

class CQCPsMessage {
public:
    virtual ~CQCPsMessage() = default;
};

// What changed in a data set.
class CQCDataChangedMessage : public CQCPsMessage {
public:
    enum Kind {
        PointAdded = 1,   // a point was appended
        PointRemoved = 2, // a point was removed at an index
        AllRemoved = 3,   // all points were removed
        RangeRemoved = 4, // a run of points was removed
    };
    explicit CQCDataChangedMessage(int kind) : m_kind(kind) {}
    int getKind() const { return m_kind; }

private:
    int m_kind;
};
