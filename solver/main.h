#pragma once

namespace program {
// The main program. It ends the process itself and never returns.
[[noreturn]] void main();
}  // namespace program
