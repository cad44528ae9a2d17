// A library linked with an executable stack (GNU_STACK RWE), as some third-party libraries still
// are. Loading it makes the C library map every later thread stack executable.
extern "C" int quilloraExecStackLibrary()
{
    return 1;
}
