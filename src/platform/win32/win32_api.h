// The Windows headers as this backend includes them. The game's own names come first: the key codes
// of platform/system.h are also macros of the system headers (same values), and the system's MessageBox
// and DrawText macros would rename the game's functions of those names, so they are taken back; the
// backend calls the wide functions by their full names.
#pragma once

#include "platform/system.h"

#include <windows.h>
#include <mmsystem.h>

#undef MessageBox
#undef DrawText
