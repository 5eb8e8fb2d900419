// Compiled against one layer library's include directories with
// MERVIX_HEADER naming a header of another layer: it builds exactly when
// that layer lies below the library's.
#include MERVIX_HEADER
