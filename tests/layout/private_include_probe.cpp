// Must not compile: engine/refine.hpp is private to the engine.
#include "engine/refine.hpp"

int main() { return 0; }
