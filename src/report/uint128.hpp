// The 128-bit products of 64-bit integers that exact decimal rounding needs
// (a GCC and Clang extension, named once).
#pragma once

__extension__ typedef unsigned __int128 Uint128;
