// <windows.h> for the tests that also see text/messages.h.
#pragma once

#include <windows.h>

// <windows.h> maps FormatMessage to FormatMessageA or FormatMessageW by a
// macro, which would rename text/messages.h's own FormatMessage.
#undef FormatMessage
