// Built into every program of the sanitizer build.
//
// The address sanitizer's own record of dynamic thread-local blocks guesses each block's size
// from the bytes before it. The GL driver's compiler keeps a thread-local block that the
// sanitizer's allocator hands out, and the guess then reads a size from the allocator's own
// header: the leak check at exit walks a range that is not memory and the program dies in the
// checker. The blocks themselves are ordinary heap blocks reached from the thread's vector of
// blocks, so the leak check still sees what they hold without that record.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
