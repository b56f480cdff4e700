/*
 * Checks CComPtr and CComQIPtr against a small heap object that exposes its reference count and
 * adds one to an int when it is destroyed. The first test walks one object through attach, copy,
 * move, conversion, CopyTo and Detach, reading the count between steps so that a lost or doubled
 * reference shows close to its cause. The second covers querying, including the empty pointer left
 * by a refused interface. The int belongs to the test and must outlive the object, since the
 * destructor writes to it.
 */
#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

namespace {

// An object with two interfaces and one reference count; counts its destruction.
class Counted : public IDispatch {
public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count goes into a local because refs_ no longer exists once the object has
        // deleted itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    ULONG refs() const { return refs_; }

private:
    ~Counted() override { ++*destroyed_; }
    // Starts at 1 for the creator, so the first owner must Attach; a plain assignment would add a
    // second reference and leave the object undeleted.
    ULONG refs_ = 1;
    int* destroyed_;
};

TEST(ComPtr, CountsReferencesThroughCopyMoveAttachDetach) {
    int destroyed = 0;
    auto* raw = new Counted(&destroyed);
    {
        CComPtr<IDispatch> a;
        a.Attach(raw); // takes the creation reference
        EXPECT_EQ(raw->refs(), 1u);
        CComPtr<IDispatch> b = a;
        EXPECT_EQ(raw->refs(), 2u);
        CComPtr<IDispatch> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(raw->refs(), 2u);
        CComPtr<IUnknown> u = a; // converting copy
        EXPECT_EQ(raw->refs(), 3u);
        IDispatch* out = nullptr;
        EXPECT_EQ(c.CopyTo(&out), S_OK);
        EXPECT_EQ(raw->refs(), 4u);
        out->Release();
        IDispatch* detached = c.Detach();
        EXPECT_EQ(raw->refs(), 3u);
        detached->Release();
        // From 3, detached gave back one and a gives back another; b was moved from and c
        // detached, so u is the last owner.
        a = nullptr;
        EXPECT_EQ(raw->refs(), 1u);
        EXPECT_TRUE(u.IsEqualObject(raw));
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(ComPtr, QIPtrQueriesAndFailsEmpty) {
    int destroyed = 0;
    CComPtr<IDispatch> obj;
    obj.Attach(new Counted(&destroyed));
    CComQIPtr<IDispatch> same(static_cast<IUnknown*>(obj.p));
    EXPECT_EQ(same.p, obj.p);
    CComQIPtr<IStream> none(obj);
    EXPECT_FALSE(none);
    CComPtr<IUnknown> unk;
    EXPECT_EQ(obj.QueryInterface(&unk), S_OK);
    EXPECT_TRUE(unk);
    void* pv = nullptr;
    CComPtr<IDispatch> viaMacro;
    EXPECT_EQ(obj->QueryInterface(IID_PPV_ARGS(&viaMacro)), S_OK);
    EXPECT_EQ(obj->QueryInterface(IID_IStream, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    EXPECT_TRUE(vodid::uuid_of<IStream>() == IID_IStream);
}

} // namespace
