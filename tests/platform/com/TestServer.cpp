// An in-process server: its class is registered while the library is loaded.
#include "com/comobject.h"
#include "tests/platform/com/TestInterfaces.h"

namespace {

class CServerObject final : public ITestLeft {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<ITestLeft>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)
    // Tells the servers apart.
    int Left() override { return QVLT_SERVER_INDEX; }

private:
    ~CServerObject() = default;
    CComRefCount m_refs;
};

const CComClassRegistration g_class(QVLT_SERVER_INDEX == 1 ? CLSID_TestServer1 : CLSID_TestServer2,
                                    QvltCreateObject<CServerObject>);

} // namespace
