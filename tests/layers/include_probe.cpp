// Compiled as a source of the library under test: the header named by
// KFL14_PROBE_HEADER either is one of that library's layers or is not
// found.
#include KFL14_PROBE_HEADER
