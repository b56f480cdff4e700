// A graph class factory for tests that counts the footnotes, statistics-box entries and annotations it
// makes (the annotations it keeps, to tell them from others);
// Installed puts one in the graph slot for a test's lifetime and restores the previous factory.
#pragma once

#include "engine/graph/class_factory_slots.h"
#include "engine/graph/annotation.h"
#include "engine/graph/footnote.h"
#include "engine/graph/statistics_box_entry.h"

#include <vector>

class RecordingGraphFactory : public CQCGraphClassFactory {
public:
    int footnotes = 0;
    int entries = 0;
    std::vector<const CQCAnnotation*> annotations;

    CQCFootnote* createFootnote() override {
        ++footnotes;
        return new CQCFootnote();
    }
    CQCStatBoxEntry* createStatBoxEntry() override {
        ++entries;
        return new CQCStatBoxEntry();
    }
    CQCAnnotation* createAnnotation(LONG type) override {
        CQCAnnotation* annotation = CQCAnnotation::create(type);
        if (annotation) annotations.push_back(annotation);
        return annotation;
    }

    class Installed {
    public:
        Installed() : m_factory(new RecordingGraphFactory), m_previous(QCGetGraphClassFactory()) {
            if (m_previous) m_previous->addRef();
            QCSetGraphClassFactory(m_factory);
        }
        ~Installed() {
            QCSetGraphClassFactory(m_previous);
            if (m_previous) m_previous->release();
        }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
        RecordingGraphFactory* operator->() const { return m_factory; }

    private:
        CQCRefPtr<RecordingGraphFactory> m_factory;
        CQCGraphClassFactory* m_previous;
    };
};
