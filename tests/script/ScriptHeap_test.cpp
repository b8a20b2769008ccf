#include "script/ScriptHeap.h"
#include "script/ScriptVar.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

CScriptVar* NewObject() { return new CScriptVar(std::string(), FLAG_OBJECT); }

TEST(ScriptHeap, FreesCyclesThatNothingOutsideHolds)
{
    CScriptHeap heap;
    CScriptVar* kept = nullptr;
    {
        CScriptHeap::Scope scope(heap);
        // A value that holds itself, and a ring of three with a leaf hanging off it.
        CScriptVar* self = NewObject();
        self->addChild("me", self);
        CScriptVar* a = NewObject();
        CScriptVar* b = a->addChild("next", NewObject())->var;
        CScriptVar* c = b->addChild("next", NewObject())->var;
        c->addChild("next", a);
        c->addChild("leaf", new CScriptVar(7));
        // A ring held from outside, with everything it reaches.
        kept = NewObject()->ref();
        CScriptVar* other = kept->addChild("other", NewObject())->var;
        other->addChild("back", kept);
        other->addChild("text", new CScriptVar(std::string("x")));
    }
    EXPECT_EQ(heap.size(), 8u);
    EXPECT_EQ(heap.collect(), 5u);
    EXPECT_EQ(heap.size(), 3u);
    EXPECT_EQ(kept->findChild("other")->var->findChild("text")->var->getString(), "x");
    EXPECT_EQ(heap.collect(), 0u);

    // Once the outside reference goes the ring is garbage too.
    kept->unref();
    EXPECT_EQ(heap.collect(), 3u);
    EXPECT_EQ(heap.size(), 0u);
}

TEST(ScriptHeap, NeverTakesValuesOwnedWithoutACount)
{
    CScriptHeap heap;
    CScriptHeap::Scope scope(heap);
    CScriptVar owner(std::string(), FLAG_OBJECT); // count 0: its builder owns it
    CScriptVar* child = owner.addChild("child", NewObject())->var;
    child->addChild("up", NewObject())->var->addChild("down", child);
    EXPECT_EQ(heap.collect(), 0u);
    EXPECT_EQ(heap.size(), 3u);
    owner.removeAllChildren(); // the two below it now only hold each other
    EXPECT_EQ(heap.collect(), 2u);
}

TEST(ScriptHeap, ValuesOutliveTheirHeap)
{
    CScriptVar* survivor = nullptr;
    {
        CScriptHeap heap;
        CScriptHeap::Scope scope(heap);
        survivor = NewObject()->ref();
        survivor->addChild("child", NewObject());
    }
    survivor->unref(); // leaves no heap behind: no use of freed memory under the sanitizer
}

// A value released after the thread's other objects have been destroyed, as an engine with
// static storage releases its script values when the process ends.
TEST(ScriptHeap, ValuesCanBeReleasedAtTheVeryEndOfAThread)
{
    std::thread([] {
        struct Holder {
            CScriptVar* tree = nullptr;
            ~Holder()
            {
                if (tree)
                    tree->unref();
            }
        };
        // Built before any value is released on this thread, so destroyed after everything
        // the release of values sets up on it.
        thread_local Holder holder;
        holder.tree = NewObject()->ref();
        for (int i = 0; i < 100; ++i)
            holder.tree->addChild("c", NewObject())->var->addChild("d", NewObject());
        CScriptVar* released = NewObject()->ref();
        for (int i = 0; i < 100; ++i)
            released->addChild("c", NewObject())->var->addChild("d", NewObject());
        released->unref();
    }).join();
}

} // namespace
