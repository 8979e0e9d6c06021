/*
 * Gives COM a class object that wraps a creation function, and answers whether the DLL may be
 * unloaded. A ClassFactory counts itself in held from constructor to destructor, and LockServer
 * moves the same counter, so CanUnloadServer has to look only at that number and at the count of
 * live link objects.
 */
#include "component/class_factory_windows.h"

#include <new>

#include "component/com_tvelksm_windows.h"

namespace velk {
namespace {

// Class objects handed out and not released, and server locks.
LONG held = 0;

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CreateObjectFunction create) : create_(create) {
    InterlockedIncrement(&held);
  }
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  ::HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return create_(iid, object);
  }
  ::HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&held);
    } else {
      InterlockedDecrement(&held);
    }
    return S_OK;
  }

 private:
  ~ClassFactory() { InterlockedDecrement(&held); }

  CreateObjectFunction create_;
  // The creator's reference, which GetClassFactory drops once QueryInterface has taken the
  // caller's.
  ULONG references_ = 1;
};

}  // namespace

::HRESULT GetClassFactory(CreateObjectFunction create, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto* factory = new (std::nothrow) ClassFactory(create);
  if (factory == nullptr) return E_OUTOFMEMORY;
  const ::HRESULT status = factory->QueryInterface(iid, object);
  // On success the count has gone 1, 2, 1 and the caller holds the last reference. After
  // E_NOINTERFACE it goes from 1 to 0 here, which deletes the factory.
  factory->Release();
  return status;
}

::HRESULT CanUnloadServer() {
  // Exchanging 0 for 0 changes nothing: it is an atomic read.
  return LiveComObjects() == 0 && InterlockedCompareExchange(&held, 0, 0) == 0 ? S_OK : S_FALSE;
}

}  // namespace velk
