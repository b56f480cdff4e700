// Objects that write their settings into a property-node tree and read them back.
#pragma once

class CQCPropertyNode;

class CQCPersistable {
public:
    virtual ~CQCPersistable() = default;
    // Restores the object's settings from the node; keys that are missing or empty leave a setting as it was.
    virtual void readProperties(CQCPropertyNode* node) = 0;
    // Stores the object's settings into the node as pairs and child nodes it creates itself.
    virtual void writeProperties(CQCPropertyNode* node) = 0;
};
