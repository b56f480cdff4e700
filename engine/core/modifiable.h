// The modified flag shared by engine objects whose changes must be noticed.
#pragma once

class CQCModifiable {
public:
    CQCModifiable() = default;
    CQCModifiable(const CQCModifiable&) = default;
    CQCModifiable& operator=(const CQCModifiable&) = default;
    explicit CQCModifiable(bool modified) : m_modified(modified) {}
    virtual ~CQCModifiable() = default;

    void setModified() { m_modified = true; }
    void clearModified() { m_modified = false; }
    bool isModified() const { return m_modified; }

private:
    bool m_modified = false;
};
