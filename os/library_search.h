// Where the system may look for the libraries a program loads by name.
#pragma once

namespace marrowick {

// Called first thing in main, before any window: from then on a library
// loaded by name, by the program or by a system library on its behalf, comes
// from the system's own folder, never from the program's folder or the
// current one, where anyone who can drop a file beside a download can put one.
void LimitLibrarySearch();

#ifdef _WIN32
// The system's own copy of the library `name`, loaded by its full path, as
// a module handle (HMODULE); null where it can't be loaded. Never one beside
// the program, which a bare name would find first without the limit above.
void* LoadSystemLibrary(const wchar_t* name);
#endif

}  // namespace marrowick
