// COM rules the platform's objects must keep: reference counts, the identity
// laws of QueryInterface, creation through the class registry, and classes
// that come and go with the library serving them.
#include "com/comobject.h"
#include "com/comptr.h"
#include "kernel/winbase.h"
#include "tests/platform/com/TestInterfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Checks object lifetime, interface queries, class registration and per-thread initialisation of
// the platform's COM layer. CPair counts its living instances in g_liveObjects; the fixture
// registers it under CLSID_TestLocal for the length of a test, and its TearDown expects the count
// to be back at zero, so a leaked reference fails the test that caused it. The library tests do
// without the fixture and use classes served by separate libraries, one loaded by hand and one on
// demand.
std::atomic<int> g_liveObjects{0};

// An object with two interfaces besides IUnknown.
class CPair final : public ITestLeft, public ITestRight {
public:
    CPair() { ++g_liveObjects; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Both bases bring their own IUnknown, so a plain conversion to IUnknown would be
        // ambiguous. The query has to settle on one of the two each time, which the identity test
        // depends on.
        return QvltQueryInterface<ITestLeft, ITestRight>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)
    int Left() override { return 1; }
    int Right() override { return 2; }

private:
    // Being private, the destructor keeps a CPair off the stack and out of a caller's delete; the
    // object ends through its reference count.
    ~CPair() { --g_liveObjects; }
    // One counter serves both interfaces, so a reference taken through ITestRight shows in the
    // count returned through ITestLeft.
    CComRefCount m_refs;
};

class ComClass : public testing::Test {
protected:
    // The registration was made when the fixture was constructed, where no test assertion can stop
    // the run, so its result is checked here.
    void SetUp() override { ASSERT_EQ(S_OK, m_registration.Result()); }
    void TearDown() override { EXPECT_EQ(0, g_liveObjects); }

    // A fresh object through the registry, as its IUnknown.
    IUnknown* Create() {
        IUnknown* unknown = nullptr;
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a pointer. Callers have to test the result for null themselves.
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TestLocal, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&unknown)));
        return unknown;
    }

    CComClassRegistration m_registration{CLSID_TestLocal, QvltCreateObject<CPair>};
};

TEST_F(ComClass, countsReferencesAndFreesTheObjectOnTheLastRelease) {
    IUnknown* unknown = Create();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(1, g_liveObjects);
    // Creation gave the first reference and this is the second; the query makes three and
    // right->AddRef four. The releases then count back through three, two and one to zero.
    EXPECT_EQ(2u, unknown->AddRef());
    ITestRight* right = nullptr;
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_PPV_ARGS(&right)));
    EXPECT_EQ(4u, right->AddRef()); // a query adds a reference to the same object
    EXPECT_EQ(3u, right->Release());
    EXPECT_EQ(2u, right->Release());
    EXPECT_EQ(1u, unknown->Release());
    EXPECT_EQ(1, g_liveObjects);
    EXPECT_EQ(0u, unknown->Release());
    EXPECT_EQ(0, g_liveObjects);
}

// Identity: every interface answers IUnknown with one pointer; queries are
// reflexive, symmetric and transitive over the interfaces the object has.
TEST_F(ComClass, answersQueriesByTheIdentityRules) {
    const IID* const faces[] = {&IID_IUnknown, &IID_ITestLeft, &IID_ITestRight};
    IUnknown* object = Create();
    ASSERT_TRUE(object);
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(object, identity);
    identity->Release();

    // The loops run through all 27 combinations of three interfaces. Pointers to any of them can
    // be held as IUnknown* because each COM interface begins with the IUnknown methods; the cast
    // keeps the exact address, so the comparisons are between real interface pointers.
    for (const IID* from : faces) {
        IUnknown* start = nullptr;
        ASSERT_EQ(S_OK, object->QueryInterface(*from, reinterpret_cast<void**>(&start)));
        for (const IID* to : faces) {
            IUnknown* there = nullptr;
            ASSERT_EQ(S_OK, start->QueryInterface(*to, reinterpret_cast<void**>(&there)));
            IUnknown* back = nullptr;
            EXPECT_EQ(S_OK, there->QueryInterface(*from, reinterpret_cast<void**>(&back)));
            EXPECT_EQ(start, back) << "a round trip gives the pointer it started from";
            IUnknown* root = nullptr;
            EXPECT_EQ(S_OK, there->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&root)));
            EXPECT_EQ(object, root);
            for (const IID* further : faces) {
                IUnknown* direct = nullptr;
                IUnknown* indirect = nullptr;
                EXPECT_EQ(S_OK, start->QueryInterface(*further, reinterpret_cast<void**>(&direct)));
                EXPECT_EQ(S_OK,
                          there->QueryInterface(*further, reinterpret_cast<void**>(&indirect)));
                // Going to an interface directly or by way of another one has to end at the same
                // pointer.
                EXPECT_EQ(direct, indirect);
                direct->Release();
                indirect->Release();
            }
            root->Release();
            back->Release();
            there->Release();
        }
        start->Release();
    }
    // Zero is returned only if each reference taken in the loops was released exactly once.
    EXPECT_EQ(0u, object->Release());
}

TEST_F(ComClass, aFailedQuerySetsTheOutPointerToNullAndTakesNoReference) {
    IUnknown* object = Create();
    ASSERT_TRUE(object);
    ITestMissing* missing = reinterpret_cast<ITestMissing*>(object); // not null beforehand
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_PPV_ARGS(&missing)));
    EXPECT_EQ(nullptr, missing);
    // ITestLeft is an interface the object has, so the error can only come from the null out
    // pointer.
    EXPECT_EQ(E_POINTER, object->QueryInterface(IID_ITestLeft, nullptr));
    // The count drops from one straight to zero, which shows that neither failed query left a
    // reference behind.
    EXPECT_EQ(0u, object->Release());
}

TEST_F(ComClass, creationFailuresLeaveNoObjectAndANullPointer) {
    const GUID unknownClass{
        0x6a1c2d3e, 0x0fff, 0x4f00, {0x80, 0, 0x51, 0x56, 0x4c, 0x54, 0xf, 0xf}};
    struct Case {
        const char* name;
        const CLSID& clsid;
        // The aggregation row passes the fixture's address here. It is not a COM object, so
        // creation has to be refused without calling through it.
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } const cases[] = {
        {"a class nobody registered", unknownClass, nullptr, CLSCTX_ALL, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"no in-process context", CLSID_TestLocal, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"an interface the class lacks", CLSID_TestLocal, nullptr, CLSCTX_INPROC_SERVER,
         IID_ITestMissing, E_NOINTERFACE},
        {"aggregation", CLSID_TestLocal, reinterpret_cast<IUnknown*>(this), CLSCTX_INPROC_SERVER,
         IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        // Starting from a non-null value makes the null check below prove that the call wrote to
        // the pointer.
        void* out = this;
        EXPECT_EQ(c.expected, CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &out)) << c.name;
        EXPECT_EQ(nullptr, out) << c.name;
        // If an object was made before the interface turned out to be missing, it must be gone
        // again by now.
        EXPECT_EQ(0, g_liveObjects) << c.name;
    }
}

TEST_F(ComClass, isRegisteredOnceAndOnlyWhileItsRegistrationLives) {
    {
        // The second registration fails, and its destructor at the closing brace must leave the
        // first one in place.
        CComClassRegistration again(CLSID_TestLocal, QvltCreateObject<CPair>);
        EXPECT_EQ(CO_E_OBJISREG, again.Result());
    }
    IUnknown* object = Create(); // the failed second registration revoked nothing
    ASSERT_TRUE(object);
    object->Release();
    EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(0xdeadbeef));

    const CLSID temporaryClass{
        0x6a1c2d3e, 0x0ffe, 0x4f00, {0x80, 0, 0x51, 0x56, 0x4c, 0x54, 0xf, 0xe}};
    auto temporary =
        std::make_unique<CComClassRegistration>(temporaryClass, QvltCreateObject<CPair>);
    ASSERT_EQ(S_OK, temporary->Result());
    CComPtr<ITestLeft> left;
    ASSERT_EQ(S_OK, left.CoCreateInstance(temporaryClass));
    // Destroying the registration withdraws the class, but left still holds its object, whose code
    // is part of this program and stays loaded.
    temporary.reset();
    // Objects made before the class went away live on.
    EXPECT_EQ(1, left->Left());
    CComPtr<ITestLeft> none;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, none.CoCreateInstance(temporaryClass));
}

TEST_F(ComClass, smartPointerHoldsExactlyOneReference) {
    CComPtr<ITestLeft> left;
    ASSERT_EQ(S_OK, left.CoCreateInstance(CLSID_TestLocal, nullptr, CLSCTX_INPROC_SERVER));
    {
        // left and copy hold one reference each, so the extra AddRef returns three.
        CComPtr<ITestLeft> copy = left;
        EXPECT_EQ(3u, copy->AddRef());
        copy->Release();
        // Moving hands the reference over without changing the count and leaves copy empty.
        CComPtr<ITestLeft> moved = std::move(copy);
        EXPECT_EQ(nullptr, copy.Get());
        CComPtr<ITestRight> right;
        ASSERT_EQ(S_OK, moved.QueryInterface(&right));
        EXPECT_EQ(2, right->Right());
        CComPtr<ITestMissing> missing;
        EXPECT_EQ(E_NOINTERFACE, left.QueryInterface(&missing));
        EXPECT_EQ(nullptr, missing.Get());
    }
    EXPECT_EQ(2u, left->AddRef()); // copies and queries gave their references back
    left->Release();
    // Detach gives up the pointer without releasing it and Attach takes it over without adding a
    // reference. The count stays at one, so assigning null frees the object.
    ITestLeft* raw = left.Detach();
    EXPECT_EQ(nullptr, left.Get());
    left.Attach(raw);
    left = nullptr;
    EXPECT_EQ(0, g_liveObjects);
}

TEST(ComLibrary, aLibraryRegistersItsClassesFromItsLoadToItsUnload) {
    CComPtr<ITestLeft> left;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, left.CoCreateInstance(CLSID_TestServer1));
    // The class is registered by a global object in the library, constructed on load and destroyed
    // on unload; nothing here registers it.
    HMODULE server = LoadLibraryA("QvltComServer1.dll");
    ASSERT_TRUE(server);
    ASSERT_EQ(S_OK, left.CoCreateInstance(CLSID_TestServer1));
    EXPECT_EQ(1, left->Left());
    left = nullptr; // its code goes with the library
    ASSERT_TRUE(FreeLibrary(server));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, left.CoCreateInstance(CLSID_TestServer1));
}

TEST(ComLibrary, loadsTheLibraryNamedForAClassOnItsFirstCreation) {
    EXPECT_EQ(nullptr, GetModuleHandleA("QvltComServer2.dll"));
    // This only ties the class to a file name. GetModuleHandleA does not load anything, so the
    // checks before and after show that the creation did.
    ASSERT_EQ(S_OK, QvltRegisterInprocServer(CLSID_TestServer2, "QvltComServer2.dll"));
    CComPtr<ITestLeft> left;
    ASSERT_EQ(S_OK, left.CoCreateInstance(CLSID_TestServer2));
    EXPECT_EQ(2, left->Left());
    EXPECT_NE(nullptr, GetModuleHandleA("QvltComServer2.dll"));

    // Naming a library that does not exist still succeeds; the failure shows at creation, as a
    // class that is not registered.
    ASSERT_EQ(S_OK, QvltRegisterInprocServer(CLSID_TestServer1, "NoSuchServer.dll"));
    CComPtr<ITestLeft> none;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, none.CoCreateInstance(CLSID_TestServer1));
}

TEST(ComApartment, nestsInitialisationPerThreadAndKeepsTheModel) {
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    // S_FALSE still counts as an initialisation and needs its own CoUninitialize, while the
    // refused change of model below does not. That makes two calls to undo on this thread.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // The model belongs to the thread, so a new thread can choose the multithreaded one while this
    // thread keeps its own.
    std::thread([] {
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    // With both initialisations undone, the thread may take the other model.
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
}

} // namespace
