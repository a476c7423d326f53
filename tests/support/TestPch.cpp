// The program that builds the precompiled header the test programs share
// (q9_test_pch in cmake/Q9.cmake); it has no test of its own.
