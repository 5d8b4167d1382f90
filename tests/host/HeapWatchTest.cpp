// The allocation watch that the torture run relies on: it must see this
// thread's allocations, not other threads', and it must see allocations made
// by code inside the loaded plug-in, through both the C++ and the C allocator.
// Without that last proof a clean torture run would mean nothing.
#include "tests/host/AudioThreadAllocations.h"
#include "tests/host/HostFixture.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace grivo::hosttest;

namespace
{
void* volatile sink = nullptr;
}

TEST (HostHeapWatch, CountsThisThreadsAllocationsOnly)
{
    volatile std::size_t size = 100;
    {
        HeapWatch watch;
        auto* p = new char[size];
        sink = p;
        void* q = std::malloc (size);
        sink = q;
        std::free (q);
        delete[] p;
        watch.disarm();
        EXPECT_EQ (watch.allocations(), 2u);
        EXPECT_EQ (watch.releases(), 2u);
    }

    // Another thread allocating while this one is armed is not counted.
    std::atomic<int> step { 0 };
    std::thread other ([&] {
        while (step.load() == 0) {}
        std::free (std::malloc (size));
        delete static_cast<int*> (sink = new int (3));
        step.store (2);
    });
    {
        HeapWatch watch;
        step.store (1);
        while (step.load() != 2) {}
        watch.disarm();
        EXPECT_EQ (watch.allocations(), 0u);
        EXPECT_EQ (watch.releases(), 0u);
    }
    other.join();
}

TEST (HostHeapWatch, SeesAllocationsMadeInsideTheLoadedPlugin)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    ASSERT_TRUE (HeapWatch::watchModule ("/GRIVO.so")) << "the plug-in's module is not mapped";

    // Saving a state builds text and XML inside the plug-in: its strings come
    // from operator new, its memory blocks from malloc.
    juce::MemoryBlock state;
    HeapWatch watch;
    loaded->plugin().getStateInformation (state);
    watch.disarm();
    EXPECT_GT (watch.fromWatchedModule(), 0u) << "no allocation from inside the plug-in reached the hook";
    EXPECT_GT (watch.fromWatchedModuleByNew(), 0u);
    EXPECT_GT (watch.fromWatchedModuleByMalloc(), 0u);
    EXPECT_GT (state.getSize(), 0u);
}
