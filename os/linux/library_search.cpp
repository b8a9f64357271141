#include "os/library_search.h"

namespace marrowick {

// The dynamic loader looks neither in the program's folder nor in the
// current one unless told to: nothing to limit.
void LimitLibrarySearch() {}

}  // namespace marrowick
