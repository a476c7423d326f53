// A shared object that carries nothing but its stamped file version and one
// function, so that the version reader has a real module to read.
extern "C" int StampedModuleAnswer()
{
    return 42;
}
