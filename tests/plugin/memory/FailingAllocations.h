#pragma once
// Memory that cannot be had, for the tests of this program: while a FailingAllocations lives,
// every allocation through operator new of at least the given size fails, in the test and in
// every object it loads (the plug-in, the render library), or only in the code of the loaded
// objects whose file path holds a given text: the throwing forms throw std::bad_alloc, the
// nothrow forms answer null. The program replaces the global operator new and delete with a
// pair over malloc and free for this.
#include <cstddef>

class FailingAllocations {
public:
    // `objectPart`: only allocations made by code of an object whose path holds this text
    // fail (null: every allocation).
    explicit FailingAllocations(size_t fromBytes, const char* objectPart = nullptr);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations failed while it lived.
    static size_t Failed();
};
