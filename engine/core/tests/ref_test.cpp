/*
 * Tests the reference counting base and its smart pointer, the single-owner pointer, and the small
 * drawable and modifiable bases. Destructor runs are counted through a borrowed int, so a test
 * sees both a lost deletion and a double one. Objects start with a count of zero; the first smart
 * pointer raises it to one, and the release that brings it back to zero deletes the object.
 * Several tests use multiple inheritance or overridden counting to check that the pointer works
 * through the virtual functions.
 */
#include "engine/core/drawable.h"
#include "engine/core/modifiable.h"
#include "engine/core/persistable.h"
#include "engine/core/property_node.h"
#include "engine/core/ref.h"

#include <gtest/gtest.h>

namespace {

// Counts destructor runs.
struct Counted : CQCRef {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

// CQCRef is not the first base, so its part does not start the object.
struct Other {
    // The virtual function and the array give this base a real size, so the bases that follow it
    // in Series sit at a non-zero offset.
    virtual ~Other() = default;
    int filler[7] = {};
};
struct Series : Other, CQCDrawable, CQCRef, CQCPersistable {
    explicit Series(int* deaths) : deaths(deaths) {}
    ~Series() override { ++*deaths; }
    void draw(CDC*) override {}
    void readProperties(CQCPropertyNode*) override {}
    void writeProperties(CQCPropertyNode*) override {}
    int* deaths;
};

TEST(RefTest, CountingAndDeletion) {
    int deaths = 0;
    auto* obj = new Counted(&deaths);
    EXPECT_EQ(obj->getRefCount(), 0);
    {
        CQCRefPtr<Counted> p(obj);
        EXPECT_EQ(obj->getRefCount(), 1);
        CQCRefPtr<Counted> q(p);
        EXPECT_EQ(obj->getRefCount(), 2);
        // The count goes 1, 2, 3, and the manual release takes it back to 2. The two pointers then
        // drop it to 0 at the end of the block, which deletes the object once.
        EXPECT_EQ(obj->addRef(), 3);
        obj->release();
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(RefTest, CopyAndAssignmentLeaveCounts) {
    int deaths = 0;
    // These objects are locals, so their counts must never be released to zero, which would delete
    // stack memory.
    Counted a(&deaths), b(&deaths);
    a.addRef();
    a.addRef();
    a.addRef();
    Counted copy(a);
    // The count belongs to the object and its holders, not to its value: a copy starts at 0, and
    // an assignment target keeps its own 2.
    EXPECT_EQ(copy.getRefCount(), 0);
    b.addRef();
    b.addRef();
    b = copy;
    EXPECT_EQ(b.getRefCount(), 2);
}

TEST(RefTest, SelfAssignmentOfLastReferenceKeepsObject) {
    int deaths = 0;
    auto* obj = new Counted(&deaths);
    CQCRefPtr<Counted> p(obj);
    // Releasing the old pointer before taking the new one would drop the count from 1 to 0 and
    // delete the object being assigned.
    Counted* held = (p = obj);
    EXPECT_EQ(held, obj);
    EXPECT_EQ(obj->getRefCount(), 1);
    p = p;
    EXPECT_EQ(obj->getRefCount(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(p == obj);

    Counted* none = (p = nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(p.get(), nullptr);
}

TEST(RefTest, AssignmentReleasesOldAndTakesNew) {
    int deaths = 0;
    auto* first = new Counted(&deaths);
    auto* second = new Counted(&deaths);
    CQCRefPtr<Counted> p(first);
    CQCRefPtr<Counted> q(second);
    p = q;
    EXPECT_EQ(deaths, 1); // first went
    EXPECT_EQ(second->getRefCount(), 2);
    EXPECT_TRUE(p == second);
}

TEST(RefTest, ReleaseThroughNonFirstBaseDeletesWholeObject) {
    int deaths = 0;
    auto* series = new Series(&deaths);
    CQCRef* ref = series;
    // The casts to void* matter: comparing the two pointers directly would convert one to the
    // other's base and find them equal.
    EXPECT_NE(static_cast<void*>(ref), static_cast<void*>(series));
    ref->addRef();
    // The deletion starts from an address inside the object, so it depends on a virtual destructor
    // to reach the whole Series.
    ref->release();
    EXPECT_EQ(deaths, 1);

    deaths = 0;
    {
        CQCRefPtr<Series> p(new Series(&deaths));
        CQCRefPtr<Series> q;
        q = p;
        EXPECT_EQ(p->getRefCount(), 2);
    }
    EXPECT_EQ(deaths, 1);
}

// An engine object whose counting goes to another count (as an automation object does).
struct Redirected : CQCRef {
    LONG addRef() override { return ++outer; }
    // This release counts instead of deleting, because the test object is a local.
    void release() override {
        if (--outer == 0) ++deaths;
    }
    LONG outer = 0;
    int deaths = 0;
};

TEST(RefTest, SmartPointerUsesOverriddenCounting) {
    Redirected obj;
    {
        CQCRefPtr<Redirected> p(&obj);
        EXPECT_EQ(obj.outer, 1);
        // The inherited count stays at 0, which shows that the pointer calls the overridden
        // functions and does not touch the base's counter.
        EXPECT_EQ(obj.getRefCount(), 0);
    }
    EXPECT_EQ(obj.deaths, 1);
}

TEST(AutoPtrTest, ResetDeletesOnceAndToleratesNull) {
    int deaths = 0;
    CQCAutoPtr<Counted> empty;
    empty.reset();
    EXPECT_EQ(empty.get(), nullptr);

    CQCAutoPtr<Counted> owner(new Counted(&deaths));
    owner.reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(owner.get(), nullptr);
    // The first reset cleared the pointer, so repeating it has nothing left to delete.
    owner.reset();
    EXPECT_EQ(deaths, 1);

    { CQCAutoPtr<Counted> scoped(new Counted(&deaths)); }
    EXPECT_EQ(deaths, 2);
}

TEST(AutoPtrTest, OwnsWholePropertyTree) {
    CQCAutoPtr<CQCPropertyNode> root(new CQCPropertyNode(u"Root"));
    root->addChild(new CQCPropertyNode(u"Child"));
    root->getChild(0)->addChild(new CQCPropertyNode(u"Grandchild"));
    EXPECT_EQ(root->getChild(0)->getChild(0)->getDepth(), 2);
    root.reset(); // the sanitizer build reports any leak of the subtree
}

TEST(DrawableTest, BaseHooksAndBounds) {
    int deaths = 0;
    Series s(&deaths);
    EXPECT_EQ(s.getBounds(), CRect(0, 0, 0, 0));
    // The base hooks must cope with a null device context, since they do no drawing of their own.
    s.preDraw(nullptr);
    s.postDraw(nullptr);
    EXPECT_EQ(s.getExtent(nullptr), CSize(0, 0));
    // getBounds returns a reference, so the assignment changes the object itself; the width is 30
    // - 1 = 29.
    s.getBounds() = CRect(1, 2, 30, 40);
    EXPECT_EQ(s.getBounds().Width(), 29);

    struct Placed : CQCDrawable {
        using CQCDrawable::CQCDrawable;
        void draw(CDC*) override {}
    } placed(CRect(5, 6, 7, 8));
    EXPECT_EQ(placed.getBounds(), CRect(5, 6, 7, 8));
}

TEST(ModifiableTest, Flag) {
    CQCModifiable m;
    EXPECT_FALSE(m.isModified());
    m.setModified();
    // The flag is copied with the object, unlike a reference count, but each copy then changes on
    // its own.
    CQCModifiable copy(m);
    EXPECT_TRUE(copy.isModified());
    copy.clearModified();
    EXPECT_FALSE(copy.isModified());
    EXPECT_FALSE(CQCModifiable(false).isModified());
    EXPECT_TRUE(CQCModifiable(true).isModified());
}

} // namespace
